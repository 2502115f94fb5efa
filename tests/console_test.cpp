// The console blocks and single lines, byte for byte, in both console encodings.
#include <gtest/gtest.h>

#include "tests/support/capture.h"
#include "tests/support/session.h"

namespace {

using Lines = std::vector<std::string>;

// Output is captured only while the action runs, so anything printed before or after it is not
// compared.
Lines captured(const std::function<void()>& action) {
    StdoutCapture capture;
    action();
    return split_lines(capture.finish());
}

// Japanese texts as the C locale (and every Windows console) sees them.
const std::string kErrorHeadingCp932 =
    "// \x83G\x83\x89\x81[\x82\xaa\x94\xad\x90\xb6\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81I";
const std::string kStartupFailedCp932 =
    "Windows Socket API \x82\xcc\x8f\x89\x8a\xfa\x89\xbb\x82\xc9\x8e\xb8\x94s\x82\xb5\x82\xdc"
    "\x82\xb5\x82\xbd\x81"
    "B";

// Each block starts and ends with "// ---". The prefix goes before the text as a whole, not before
// each of its lines.
TEST(Console, MessageIsFourLinesAlsoForEmptyAndMultiLineText) {
    ORLK o;
    EXPECT_EQ(captured([&] { o.Message("hello"); }),
              (Lines{"// ---", "// Message from ORLK.", "// hello", "// ---"}));
    EXPECT_EQ(captured([&] { o.Message(""); }),
              (Lines{"// ---", "// Message from ORLK.", "// ", "// ---"}));
    // The line after the newline, "b", gets no "// " prefix.
    EXPECT_EQ(captured([&] { o.Message("a\nb"); }),
              (Lines{"// ---", "// Message from ORLK.", "// a", "b", "// ---"}));
}

// The heading is compared as raw bytes under "C", so the result does not depend on the terminal's
// encoding.
TEST(Console, ErrorHasTheLoneCommentLineInCodePage932UnderTheCLocale) {
    use_locale("C");
    ORLK o;
    EXPECT_EQ(captured([&] { o.Error("broken"); }),
              (Lines{"// ---", kErrorHeadingCp932, "// ", "// broken", "// ---"}));
}

// The three captions each come before a tab-indented value line, and they appear in the order
// holder, version, contact.
TEST(Console, WelcomeShowsHolderThenVersionThenContact) {
    use_locale("C");
    ORLK o;
    EXPECT_EQ(captured([&] { o.Welcome("1.0.1", "holder", "contact"); }),
              (Lines{" ---------------------------------------------------",
                     "| ORLK \x82\xd6\x82\xe6\x82\xa4\x82\xb1\x82\xbb\x81I",
                     "| Orin Zoruviva Dorozar izer iRuzo.", "| * \x92\x98\x8d\xec\x8c\xa0",
                     "| \tholder", "| * \x83o\x81[\x83W\x83\x87\x83\x93", "| \t1.0.1",
                     "| * \x98"
                     "A\x97\x8d\x90\xe6",
                     "| \tcontact", " ---------------------------------------------------"}));
}

#if !defined(_WIN32)
TEST(Console, Utf8LocalesGetUtf8TextsAndCallerBytesStayUnchanged) {
    // The same check runs under three UTF-8 locales. Only the library's own heading changes
    // encoding, while the caller's bytes "\x83\x65" pass through as given.
    for (const char* locale : {"C.UTF-8", "ja_JP.utf8", "en_US.UTF-8"}) {
        use_locale(locale);
        ORLK o;
        const Lines lines = captured([&] { o.Error("\x83\x65"); });
        ASSERT_EQ(lines.size(), 5u) << locale;
        EXPECT_EQ(lines[1], "// エラーが発生しました！") << locale;
        EXPECT_EQ(lines[3], "// \x83\x65") << locale;
    }
    use_locale("");
    // LC_ALL empty: LC_CTYPE, then LANG decide.
    setenv("LC_CTYPE", "ja_JP.SJIS", 1);
    setenv("LANG", "C.UTF-8", 1);
    // LC_CTYPE, naming a non-UTF-8 locale, takes precedence over LANG, so the code-page heading
    // comes back.
    EXPECT_EQ(captured([] { ORLK().Error(""); })[1], kErrorHeadingCp932);
    unsetenv("LC_CTYPE");
    // With LC_CTYPE gone, LANG's UTF-8 locale decides.
    EXPECT_EQ(captured([] { ORLK().Error(""); })[1], "// エラーが発生しました！");
    unsetenv("LANG");
    // With neither variable set, the heading falls back to the code-page bytes.
    EXPECT_EQ(captured([] { ORLK().Error(""); })[1], kErrorHeadingCp932);
}
#endif

TEST(Console, StartupPrintsTheTenLineBannerAndSetsDefaults) {
    use_locale("C");
    // This test needs no earlier ORLKInit in the process, because it checks the session that
    // start-up creates.
    ASSERT_EQ(theSession, nullptr);
    char directory[] = "C:\\models";
    const Lines lines = captured([&] { ORLKInit(directory); });
    ASSERT_EQ(lines.size(), 10u);
    // Index 6 of the banner is the version value line.
    EXPECT_EQ(lines[6], "| \t1.0.1");
    ASSERT_NE(theSession, nullptr);
    EXPECT_EQ(theSession->baseDirectory, "C:\\models");
    EXPECT_TRUE(theSession->linkReady);
    EXPECT_TRUE(theSession->portValid);
    EXPECT_EQ(theSession->port, 4999);
    EXPECT_EQ(theSession->getMessageMode(), ORLK::MESSAGE_ON);
    EXPECT_EQ(ntohs(theSession->myAddr.sin_port), 4999);
    EXPECT_EQ(theSession->myAddr.sin_addr.s_addr, htonl(INADDR_ANY));
    EXPECT_EQ(ntohs(theSession->yourAddr.sin_port), 5000);
    EXPECT_EQ(theSession->yourAddr.sin_addr.s_addr, inet_addr("127.0.0.1"));
    EXPECT_EQ(theSession->hWnd, nullptr);
    EXPECT_FALSE(theSession->responseArrived);
    // All eight bytes of requestCell start out as zero.
    EXPECT_EQ(std::string(theSession->requestCell, 8), std::string(8, '\0'));
}

TEST(Console, SetPortAndGetPortPrintTheirLinesInEveryMode) {
    ORLK& s = session();
    s.setMessageMode(ORLK::MESSAGE_OFF);
    // These lines are printed even with messages off.
    EXPECT_EQ(captured([&] { s.setPort(80); }), (Lines{"setPort is called"}));
    int port = 0;
    EXPECT_EQ(captured([&] { port = s.getPort(); }), (Lines{"getPort is called"}));
    // After 80 is refused, getPort gives -1 rather than the previous port.
    EXPECT_EQ(port, -1);
    captured([&] { s.setPort(6000); });
    captured([&] { port = s.getPort(); });
    EXPECT_EQ(port, 6000);
    // The default 4999 is restored so that later tests in the process find it in place.
    captured([&] { s.setPort(4999); });
}

TEST(Console, PortCheckRefusesOnlyTheWellKnownPorts) {
    ORLK o;
    const std::pair<int, bool> cases[] = {{0, false},   {80, false}, {1023, false}, {1024, true},
                                          {4999, true}, {-1, true},  {70000, true}, {65535, true}};
    // Only 0 to 1023 are refused. Negative values and values above 65535 pass, as the cases show.
    for (auto [port, passes] : cases) {
        o.port = port;
        EXPECT_EQ(o.port_check(), passes) << port;
    }
}

TEST(Console, ConstantsAndMessageModeStoreAnyValue) {
    EXPECT_EQ(ORLK::DEFAULT_MY_PORT, 4999);
    EXPECT_EQ(ORLK::DEFAULT_YOUR_PORT, 5000);
    EXPECT_EQ(ORLK::MESSAGE_ON, 1);
    EXPECT_EQ(ORLK::MESSAGE_OFF, 0);
    ORLK o;
    // 7 is neither named mode, yet it is stored and returned unchanged.
    o.setMessageMode(7);
    EXPECT_EQ(o.getMessageMode(), 7);
}

}  // namespace
