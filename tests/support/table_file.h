// The tables in tests/data that the C++ tests and orincalc's Python tests both read: lines of
// fields split by tabs, "#" lines and empty lines left out, bytes named as \t \r \n \\ \xNN.
#ifndef ORINLINK_TESTS_SUPPORT_TABLE_FILE_H
#define ORINLINK_TESTS_SUPPORT_TABLE_FILE_H

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

// The bytes that a field names.
inline std::string unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 't') out += '\t';
        if (c == 'r') out += '\r';
        if (c == 'n') out += '\n';
        if (c == '\\') out += '\\';
        if (c == 'x' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
    }
    return out;
}

// The rows of tests/data/NAME, each as its fields (still escaped); none when the file is missing.
inline std::vector<std::vector<std::string>> table_rows(const std::string& name) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream table(std::string(ORINLINK_TEST_DATA) + "/" + name);
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos;
             start = tab + 1) {
            fields.push_back(line.substr(start, tab - start));
        }
        fields.push_back(line.substr(start));
        rows.push_back(fields);
    }
    return rows;
}

#endif
