// Reading a model's lists back in the order of its file: the library keeps every list newest
// first.
#ifndef ORINLINK_TESTS_MODEL_LISTS_H
#define ORINLINK_TESTS_MODEL_LISTS_H

#include <algorithm>
#include <vector>

template <class Record>
std::vector<Record*> in_file_order(Record* head) {
    std::vector<Record*> records;
    for (Record* r = head; r != nullptr; r = r->next) records.push_back(r);
    std::reverse(records.begin(), records.end());
    return records;
}

#endif
