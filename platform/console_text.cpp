/*
 * Keeps each console text as a pair of byte strings, one UTF-8 and one code page 932, in a table
 * whose row is the Id's value; get picks the row and returns one of the pair. The encoding comes
 * from console_encoding, which on Windows is fixed and on POSIX reads the first non-empty locale
 * variable and tests its name for a UTF-8 codeset. The one-argument get asks console_encoding anew
 * on every call.
 */
#include "platform/console_text.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace orlk::text {
namespace {

// A row of kCatalogue; both members point at string literals, so the views that get returns stay
// valid for the whole run of the program.
struct Entry {
    const char* utf8;
    const char* cp932;
};

// One row per Id, in the order of the enumeration.
// clang-format off
constexpr Entry kCatalogue[] = {
    {"Windows Socket API の初期化に失敗しました。",
     "Windows Socket API \x82\xcc\x8f\x89\x8a\xfa\x89\xbb\x82\xc9\x8e\xb8\x94s\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81""B"},
    {"// エラーが発生しました！",
     "// \x83G\x83\x89\x81[\x82\xaa\x94\xad\x90\xb6\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81I"},
    {"| ORLK へようこそ！",
     "| ORLK \x82\xd6\x82\xe6\x82\xa4\x82\xb1\x82\xbb\x81I"},
    {"| * 著作権",
     "| * \x92\x98\x8d\xec\x8c\xa0"},
    {"| * バージョン",
     "| * \x83o\x81[\x83W\x83\x87\x83\x93"},
    {"| * 連絡先",
     "| * \x98""A\x97\x8d\x90\xe6"},
    {"int型のデータを送信しました。",
     "int\x8c^\x82\xcc\x83""f\x81[\x83^\x82\xf0\x91\x97\x90M\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81""B"},
    {"double型のデータを送信しました。",
     "double\x8c^\x82\xcc\x83""f\x81[\x83^\x82\xf0\x91\x97\x90M\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81""B"},
    {"char* 型のデータを送信しました。",
     "char* \x8c^\x82\xcc\x83""f\x81[\x83^\x82\xf0\x91\x97\x90M\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81""B"},
    {"セルにデータを入力しました。",
     "\x83Z\x83\x8b\x82\xc9\x83""f\x81[\x83^\x82\xf0\x93\xfc\x97\xcd\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81""B"},
    {"Excel にデータを要求しました。",
     "Excel \x82\xc9\x83""f\x81[\x83^\x82\xf0\x97v\x8b\x81\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81""B"},
    {" を gzip 展開します",
     " \x82\xf0 gzip \x93W\x8aJ\x82\xb5\x82\xdc\x82\xb7"},
    {" が見つかりません",
     " \x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1"},
    {" gzip 展開後の読み込みに失敗しました",
     " gzip \x93W\x8aJ\x8c\xe3\x82\xcc\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8\x94s\x82\xb5\x82\xdc\x82\xb5\x82\xbd"},
    {" が既にあります。このファイルを削除するとモデルを読み込めます",
     " \x82\xaa\x8a\xf9\x82\xc9\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81""B\x82\xb1\x82\xcc\x83t\x83@\x83""C\x83\x8b\x82\xf0\x8d\xed\x8f\x9c\x82\xb7\x82\xe9\x82\xc6\x83\x82\x83""f\x83\x8b\x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb7"},
    {" を読み込むメモリが足りません",
     " \x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xde\x83\x81\x83\x82\x83\x8a\x82\xaa\x91\xab\x82\xe8\x82\xdc\x82\xb9\x82\xf1"},
    {" のレコードがメモリの上限を超えます (ORINLINK_MODEL_MEMORY_LIMIT)",
     " \x82\xcc\x83\x8c\x83R\x81[\x83h\x82\xaa\x83\x81\x83\x82\x83\x8a\x82\xcc\x8f\xe3\x8c\xc0\x82\xf0\x92\xb4\x82\xa6\x82\xdc\x82\xb7 (ORINLINK_MODEL_MEMORY_LIMIT)"},
};
// clang-format on

static_assert(sizeof(kCatalogue) / sizeof(kCatalogue[0]) ==
              static_cast<std::size_t>(Id::OverMemoryBound) + 1);

#if !defined(_WIN32)
// Lowers ASCII capitals, then looks for either spelling anywhere in the name: "en_US.UTF-8"
// becomes "en_us.utf-8" and matches, "C.UTF8" matches through "utf8", and "C" or "POSIX" matches
// neither.
bool names_utf8(const char* locale) {
    std::string name(locale);
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
}
#endif

}  // namespace

Encoding console_encoding() {
#if defined(_WIN32)
    return Encoding::Cp932;
#else
    // Only the first variable that is set and not empty decides, so LC_ALL=C with LANG=en_US.UTF-8
    // gives Cp932; an empty variable is passed over.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return names_utf8(value) ? Encoding::Utf8 : Encoding::Cp932;
        }
    }
    // With no variable set the process runs in the C locale and gets the same bytes as Windows.
    return Encoding::Cp932;
#endif
}

std::string_view get(Id id, Encoding encoding) {
    // The id indexes the table directly; the static_assert above holds the row count at
    // OverMemoryBound plus one, and the rows must follow the enumeration's order.
    const Entry& entry = kCatalogue[static_cast<std::size_t>(id)];
    return encoding == Encoding::Utf8 ? entry.utf8 : entry.cp932;
}

// The encoding is looked up on every call, so a change to the locale variables while running shows
// in later texts.
std::string_view get(Id id) { return get(id, console_encoding()); }

}  // namespace orlk::text
