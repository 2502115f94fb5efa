// What orincc makes of its arguments: which block it shows or which compiler run it starts,
// and the texts of that run.
#ifndef ORINLINK_DRIVER_COMMAND_H
#define ORINLINK_DRIVER_COMMAND_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orincc {

inline constexpr std::string_view kCompiler = "bcc32";
inline constexpr std::string_view kDefaultObjectPath = "C:/borland/bcc55/Lib/oringfx.obj";
inline constexpr std::string_view kRequiredText = ".cpp";
inline constexpr std::string_view kObjectOption = "--gfx";
inline constexpr std::string_view kHelpOption = "--help";

// The base name is the source name less its last four characters ("prog.cpp" -> "prog").
inline constexpr std::size_t kExtensionLength = 4;
// The driver's texts were laid out for a base name of at most 49 characters and a command line
// of at most 199; with the default object file the base name is the narrower of the two.
inline constexpr std::size_t kBaseNameCapacity = 49;
inline constexpr std::size_t kCommandCapacity = 199;
inline constexpr std::size_t kMaxSourceName = [] {
    const std::size_t byBaseName = kBaseNameCapacity + kExtensionLength;
    const std::size_t byCommand =
        kCommandCapacity - (kCompiler.size() + 1) - 1 - kDefaultObjectPath.size();
    return byBaseName < byCommand ? byBaseName : byCommand;
}();

enum class Action {
    Usage,      // wrong number of arguments, or a source name too long to handle
    Help,       // the longer help with the options
    WrongKind,  // the name does not contain ".cpp"
    Compile,
};

struct Request {
    Action action = Action::Usage;
    std::string source;
    std::string objectPath{kDefaultObjectPath};
};

// args are the program's arguments without the program name. A leading "--gfx PATH" names
// another object file and does not count as an argument.
Request parse_arguments(const std::vector<std::string>& args);

// The source name less its last four characters.
std::string base_name(std::string_view source);

// The command line as the user sees it: "bcc32 " + source + " " + object path.
std::string shown_command(const Request& request);

// The arguments the compiler is started with, each one whole: bcc32, source, object path.
std::vector<std::string> compiler_arguments(const Request& request);

}  // namespace orincc

#endif  // ORINLINK_DRIVER_COMMAND_H
