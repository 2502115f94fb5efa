#include "driver/command.h"

namespace orincc {

Request parse_arguments(const std::vector<std::string>& args) {
    Request request;
    std::size_t first = 0;
    if (!args.empty() && args[0] == kObjectOption) {
        // An option without its path, or with an empty one, is a malformed command line.
        if (args.size() < 2 || args[1].empty()) return request;
        request.objectPath = args[1];
        first = 2;
    }
    const std::size_t count = args.size() - first;
    if (first == 0 && count == 1 && args[0] == kHelpOption) {
        request.action = Action::Help;
        return request;
    }
    if (count != 1) return request;

    const std::string& source = args[first];
    if (source.find(kRequiredText) == std::string::npos) {
        request.action = Action::WrongKind;
        return request;
    }
    if (source.size() > kMaxSourceName) return request;
    request.action = Action::Compile;
    request.source = source;
    return request;
}

std::string base_name(std::string_view source) {
    // A name that holds ".cpp" is at least four characters long; guard anyway.
    const std::size_t keep =
        source.size() > kExtensionLength ? source.size() - kExtensionLength : 0;
    return std::string(source.substr(0, keep));
}

std::string shown_command(const Request& request) {
    std::string command(kCompiler);
    command += ' ';
    command += request.source;
    command += ' ';
    command += request.objectPath;
    return command;
}

std::vector<std::string> compiler_arguments(const Request& request) {
    return {std::string(kCompiler), request.source, request.objectPath};
}

}  // namespace orincc
