// The real orinsheet process and its book shared with other programs: another connection holds
// the book's write lock for 5 s while datagrams and requests come in; a second server on the
// same book; a read-only book or folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/sheet_process.h"
#include "tests/support/book_lock_holder.h"
#include "tests/support/child.h"
#include "tests/support/udp_peer.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::string;

const string kProgram = ORINSHEET_PROGRAM;

// The sum of the "stored N" lines so far.
long stored_so_far(Process& p) {
    long total = 0;
    for (const string& line : p.out_lines()) {
        if (line.rfind("orinsheet: stored ", 0) == 0) total += std::stol(line.substr(18));
    }
    return total;
}

// Waits until the "stored N" lines add up to at least `count`.
bool wait_stored(Process& p, long count, int timeoutMs = 20000) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (stored_so_far(p) < count) {
        if (Clock::now() > end) return false;
        p.out_lines(50);
    }
    return true;
}

class SheetBusy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        ASSERT_TRUE(peer.ok());
    }
    std::optional<string> request(int port, const string& cell) {
        peer.send_to(port, "r@" + cell);
        return peer.receive(10000);
    }
    ScratchDir dir;
    UdpPeer peer{0};
};

TEST_F(SheetBusy, ALockHeldFiveSecondsLosesNothingAndRequestsAreAnsweredDuringIt) {
    Sheet sheet(dir.path);
    ASSERT_NE(sheet.port, 0);
    peer.send_to(sheet.port, "i@C1@before");
    peer.send_to(sheet.port, "s@1@0");
    ASSERT_TRUE(wait_stored(sheet.process, 2));

    const Clock::time_point start = Clock::now();
    BookLockHolder holder(dir.file("orinsheet.db"), true);
    ASSERT_TRUE(holder.held());
    // During the lock: appends down column A, inputs into column B, and now and then requests,
    // whose answers must come while the lock is still held and show every write before them.
    constexpr int kCount = 600;
    int answered = 0;
    for (int k = 1; k <= kCount; ++k) {
        const string n = std::to_string(k);
        peer.send_to(sheet.port, "s@1@" + n);
        peer.send_to(sheet.port, "i@B" + n + "@" + n);
        if (k % 100 == 0) {
            EXPECT_EQ(request(sheet.port, "A" + std::to_string(k + 1)), n);
            EXPECT_EQ(request(sheet.port, "B" + n), n);
            EXPECT_EQ(request(sheet.port, "A" + std::to_string(k + 2)), "");
            EXPECT_EQ(request(sheet.port, "C1"), "before");
            answered += 4;
        }
        if (k % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A later input to a cell that waits replaces it, and an empty one clears it.
    peer.send_to(sheet.port, "i@B1@again");
    peer.send_to(sheet.port, "i@B2@");
    EXPECT_EQ(request(sheet.port, "B1"), "again");
    EXPECT_EQ(request(sheet.port, "B2"), "");
    EXPECT_EQ(answered, 4 * kCount / 100);
    // The server said that the book is busy, and stored nothing while it was.
    EXPECT_TRUE(sheet.process.wait_err("cannot store (database is locked)", 2000));
    EXPECT_EQ(stored_so_far(sheet.process), 2);
    std::this_thread::sleep_until(start + std::chrono::seconds(5));
    ASSERT_TRUE(holder.release());

    // Everything goes in once the lock is gone, and the other program's write stays.
    ASSERT_TRUE(wait_stored(sheet.process, 2 + 2 * kCount + 2));
    EXPECT_TRUE(sheet.process.wait_out("orinsheet: the book takes writes again after "));
    EXPECT_EQ(stored_so_far(sheet.process), 2 + 2 * kCount + 2);
    sheet.process.signal(SIGTERM);
    EXPECT_EQ(sheet.process.wait_exit(), 0);
    EXPECT_EQ(sheet.process.out_lines().back(), "orinsheet: stopped");
    const string book = dir.file("orinsheet.db");
    const struct {
        const char* cell;
        const char* text;
    } cases[] = {{"A1", "0"}, {"A2", "1"}, {"A601", "600"}, {"A602", ""},     {"B1", "again"},
                 {"B2", ""},  {"B3", "3"}, {"B600", "600"}, {"C1", "before"}, {"Z9", "other"}};
    for (const auto& c : cases) {
        EXPECT_EQ(run_child({kProgram, "get", book, c.cell}).out, string(c.text) + "\n") << c.cell;
    }
}

TEST_F(SheetBusy, AStopDuringALockWaitsForTheBookToTakeWhatWaits) {
    Sheet sheet(dir.path);
    ASSERT_NE(sheet.port, 0);
    peer.send_to(sheet.port, "i@A1@first");
    ASSERT_TRUE(wait_stored(sheet.process, 1));
    BookLockHolder holder(dir.file("orinsheet.db"), true);
    ASSERT_TRUE(holder.held());
    peer.send_to(sheet.port, "i@A2@second");
    EXPECT_EQ(request(sheet.port, "A2"), "second");
    sheet.process.signal(SIGTERM);
    // Still waiting for the book, and still not claiming to have stored it.
    EXPECT_EQ(sheet.process.wait_exit(1000), -1);
    EXPECT_EQ(stored_so_far(sheet.process), 1);
    ASSERT_TRUE(holder.release());
    EXPECT_EQ(sheet.process.wait_exit(), 0);
    EXPECT_EQ(stored_so_far(sheet.process), 2);
    EXPECT_EQ(run_child({kProgram, "get", dir.file("orinsheet.db"), "A2"}).out, "second\n");
}

TEST_F(SheetBusy, ASecondStopSignalEndsTheWaitAndNamesWhatWasNotStored) {
    Sheet sheet(dir.path);
    ASSERT_NE(sheet.port, 0);
    BookLockHolder holder(dir.file("orinsheet.db"), true);
    ASSERT_TRUE(holder.held());
    peer.send_to(sheet.port, "i@A1@one");
    peer.send_to(sheet.port, "s@2@two");
    EXPECT_EQ(request(sheet.port, "B1"), "two");
    sheet.process.signal(SIGTERM);
    EXPECT_EQ(sheet.process.wait_exit(300), -1);
    sheet.process.signal(SIGINT);
    EXPECT_EQ(sheet.process.wait_exit(), 1);
    ASSERT_FALSE(sheet.process.err_lines().empty());
    EXPECT_EQ(sheet.process.err_lines().back(),
              "orinsheet: stopped with 2 datagrams not stored: the book did not take them");
    EXPECT_EQ(stored_so_far(sheet.process), 0);
}

TEST_F(SheetBusy, ASecondServerOnTheSameBookIsRefused) {
    Sheet first(dir.path, {"--book", "shared.db"});
    ASSERT_NE(first.port, 0);
    // By another name of the same book, too.
    for (const string& name : {string("shared.db"), dir.file("shared.db"), string("./shared.db")}) {
        Process second({kProgram, "serve", "--port", "0", "--http", "0", "--book", name}, dir.path);
        EXPECT_EQ(second.wait_exit(), 1) << name;
        ASSERT_EQ(second.err_lines().size(), 1u) << name;
        EXPECT_EQ(
            second.err_lines()[0].rfind(
                "orinsheet: cannot serve " + name + ": another orinsheet serves it (process ", 0),
            0u)
            << second.err_lines()[0];
        EXPECT_TRUE(second.out_lines().empty());
    }
    // The first one goes on, and get and export still read the book it serves.
    peer.send_to(first.port, "i@A1@one");
    ASSERT_TRUE(wait_stored(first.process, 1));
    EXPECT_EQ(request(first.port, "A1"), "one");
    EXPECT_EQ(run_child({kProgram, "get", dir.file("shared.db"), "A1"}).out, "one\n");
    EXPECT_EQ(run_child({kProgram, "export", dir.file("shared.db"), dir.file("s.csv")}).status, 0);
    // Once it has stopped, the book can be served again.
    first.process.signal(SIGTERM);
    ASSERT_EQ(first.process.wait_exit(), 0);
    Sheet again(dir.path, {"--book", "shared.db"});
    EXPECT_NE(again.port, 0);
}

TEST_F(SheetBusy, OfTwoServersStartedAtOnceOnANewBookExactlyOneRuns) {
    for (int round = 0; round < 5; ++round) {
        const string book = "new" + std::to_string(round) + ".db";
        Process a({kProgram, "serve", "--port", "0", "--http", "0", "--book", book}, dir.path);
        Process b({kProgram, "serve", "--port", "0", "--http", "0", "--book", book}, dir.path);
        Process* running = nullptr;
        Process* refused = nullptr;
        // The refused one ends by itself; the other listens until it is stopped.
        for (int i = 0; i < 200 && refused == nullptr; ++i) {
            if (a.wait_exit(25) != -1)
                refused = &a, running = &b;
            else if (b.wait_exit(25) != -1)
                refused = &b, running = &a;
        }
        ASSERT_NE(refused, nullptr) << "round " << round << ": neither was refused";
        EXPECT_EQ(refused->wait_exit(), 1);
        ASSERT_FALSE(refused->err_lines().empty());
        EXPECT_NE(
            refused->err_lines()[0].find("cannot serve " + book + ": another orinsheet serves it"),
            string::npos)
            << refused->err_lines()[0];
        const std::optional<string> line = running->wait_out("listening on 127.0.0.1:");
        ASSERT_TRUE(line) << "round " << round;
        const int port = std::atoi(line->c_str() + line->find("127.0.0.1:") + 10);
        peer.send_to(port, "i@A1@" + std::to_string(round));
        ASSERT_TRUE(wait_stored(*running, 1));
        running->signal(SIGTERM);
        EXPECT_EQ(running->wait_exit(), 0);
        EXPECT_TRUE(running->err_lines().empty()) << running->err_lines().front();
    }
}

TEST_F(SheetBusy, AReadOnlyBookOrFolderIsRefusedAtStart) {
    // A book with content, for the cases that need one.
    {
        Sheet sheet(dir.path, {"--book", "kept.db"});
        peer.send_to(sheet.port, "i@A1@kept");
        ASSERT_TRUE(wait_stored(sheet.process, 1));
        sheet.process.signal(SIGTERM);
        ASSERT_EQ(sheet.process.wait_exit(), 0);
    }
    const string folder = dir.file("locked");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(run_child({"cp", dir.file("kept.db"), folder + "/kept.db"}).status, 0);
    ASSERT_EQ(chmod(dir.file("kept.db").c_str(), 0444), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    const struct {
        string book;
        string error;
    } cases[] = {
        {"kept.db", "orinsheet: cannot serve kept.db: the book is read-only ("},
        {"locked/kept.db",
         "orinsheet: cannot serve locked/kept.db: its folder locked is read-only ("},
        {"locked/new.db",
         "orinsheet: cannot serve locked/new.db: its folder locked is read-only ("},
        {"missing/new.db",
         "orinsheet: cannot serve missing/new.db: its folder missing does not exist"},
    };
    for (const auto& c : cases) {
        Process p({kProgram, "serve", "--port", "0", "--http", "0", "--book", c.book}, dir.path);
        EXPECT_EQ(p.wait_exit(), 1) << c.book;
        ASSERT_EQ(p.err_lines().size(), 1u) << c.book;
        EXPECT_EQ(p.err_lines()[0].rfind(c.error, 0), 0u) << p.err_lines()[0];
        EXPECT_TRUE(p.out_lines().empty()) << c.book;
    }
    // Nothing was made in the read-only folder, and the books still read.
    EXPECT_EQ(run_child({"ls", folder}).out, "kept.db\n");
    EXPECT_EQ(run_child({kProgram, "get", dir.file("kept.db"), "A1"}).out, "kept\n");
    EXPECT_EQ(run_child({kProgram, "get", folder + "/kept.db", "A1"}).out, "kept\n");
    chmod(folder.c_str(), 0755);
}

}  // namespace
