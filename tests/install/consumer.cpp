#include <orinlink/orlk.h>
#include <orlk.h>

#include <cstdio>
#include <cstring>

int main() {
    char column[] = "B";
    char* name = Cell(column, 7);
    ORLK session;
    const std::string text = session.toString(2.5);
    const bool refused = !ORLKSend(1, 2);  // no session yet
    _tagModel* model = session.OLAddModel("hand-made");
    std::printf("%s %s %d %s\n", name, text.c_str(), refused ? 1 : 0, model ? model->name : "-");
    // Records made and released by the program itself, one by one or with the model.
    auto* lone = new _tagPoint{};
    lone->x = 1.5;
    const bool lonely = lone->x == 1.5 && lone->edge == nullptr;
    delete lone;
    _tagShell* shell = model->shells = session.OLAddShell(model);
    auto* point = new _tagPoint{};
    point->shell = shell;
    shell->points = point;
    session.OLFreeModel(model);  // the model is the caller's to release
    return std::strcmp(name, "B7") == 0 && text == "2.50" && refused && lonely ? 0 : 1;
}
