// The framed console blocks: Message, Error and the start-up banner.
#include "orinlink/orlk.h"
#include "platform/console_out.h"
#include "platform/console_text.h"

namespace {

// Opens and closes both the Message and the Error block, so each block sits between two equal rule
// lines.
constexpr std::string_view kCommentRule = "// ---";
constexpr std::string_view kMessageHeading = "// Message from ORLK.";
constexpr std::string_view kCommentPrefix = "// ";
constexpr std::string_view kBannerRule = " ---------------------------------------------------";
constexpr std::string_view kBannerTitle = "| Orin Zoruviva Dorozar izer iRuzo.";
constexpr std::string_view kValuePrefix = "| \t";

}  // namespace

using orlk::console::line;
using orlk::text::Id;

void ORLK::Message(std::string text) {
    line({kCommentRule});
    line({kMessageHeading});
    line({kCommentPrefix, text});
    line({kCommentRule});
}

// Unlike Message, the heading comes from the console text table, and a bare prefix line stands
// between it and the text.
void ORLK::Error(std::string text) {
    line({kCommentRule});
    line({orlk::text::get(Id::ErrorHeading)});
    line({kCommentPrefix});
    line({kCommentPrefix, text});
    line({kCommentRule});
}

// The parameters come as version, holder, contact; the banner shows the holder first.
void ORLK::Welcome(std::string version, std::string holder, std::string contact) {
    // Each label comes from the text table on a line of its own, and its value follows on the next
    // line behind the bar and a tab.
    line({kBannerRule});
    line({orlk::text::get(Id::Greeting)});
    line({kBannerTitle});
    line({orlk::text::get(Id::RightsLabel)});
    line({kValuePrefix, holder});
    line({orlk::text::get(Id::VersionLabel)});
    line({kValuePrefix, version});
    line({orlk::text::get(Id::ContactLabel)});
    line({kValuePrefix, contact});
    line({kBannerRule});
}
