// Reading a file through its mappings and writing from a thread of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "files/mapped_input.h"
#include "files/overlapped_writer.h"
#include "files/write_behind.h"

namespace {

namespace fs = std::filesystem;

class StreamingIo : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = fs::temp_directory_path() / ("tessaline-io-" + std::to_string(::getpid()));
        std::string bytes;
        for (int k = 0; k < 5 << 20; ++k)
            bytes += static_cast<char>('a' + k % 26);
        std::ofstream(path_, std::ios::binary) << bytes;
        bytes_ = bytes;
    }
    void TearDown() override { fs::remove(path_); }

    fs::path path_;
    std::string bytes_;
};

TEST_F(StreamingIo, MappedPiecesAreTheFileFromItsOffsetAndMoveTheOffsetOn) {
    const int fd = ::open(path_.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ::lseek(fd, 1000, SEEK_SET);
    std::string seen;
    {
        tessaline::MappedInput input(fd);
        // Pieces cross the mapping windows of a few MiB; the offset follows each piece.
        for (int piece = 0; piece < 3 && input.more(); ++piece)
            ASSERT_TRUE(input.consume(
                1 << 20, [&](const char* data, std::size_t size) { seen.append(data, size); }));
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(1000 + seen.size()));
        while (input.more())
            ASSERT_TRUE(input.consume(
                3 << 20, [&](const char* data, std::size_t size) { seen.append(data, size); }));
    }
    EXPECT_TRUE(seen == bytes_.substr(1000));
    ::close(fd);

    // A pipe has nothing to map: the caller reads it.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    EXPECT_FALSE(tessaline::MappedInput(pipeEnds[0]).more());
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

TEST_F(StreamingIo, AFileThatShrinksBeneathItsMappingEndsThePieceInsteadOfTheProgram) {
    const int fd = ::open(path_.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    tessaline::MappedInput input(fd);
    bool finished = false;
    const bool consumed = input.consume(1 << 20, [&](const char* data, std::size_t size) {
        ASSERT_EQ(::ftruncate(fd, 0), 0);
        volatile char last = data[size - 1];  // beyond the end now: a bus error
        (void)last;
        finished = true;
    });
    EXPECT_FALSE(consumed);
    EXPECT_FALSE(finished);
    EXPECT_FALSE(input.more());
    char byte;
    EXPECT_EQ(::read(fd, &byte, 1), 0);  // read() finds the new end
    ::close(fd);
}

TEST(OverlappedWriter, WritesBuffersInOrderAndReportsAFailedWrite) {
    const fs::path path =
        fs::temp_directory_path() / ("tessaline-ow-" + std::to_string(::getpid()));
    // Finished, and left without finish(): what was submitted is written either way.
    for (const bool finished : {true, false}) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        std::string expected;
        {
            tessaline::OverlappedWriter writer(fd, 4096, 64);
            for (int k = 0; k < 200; ++k) {
                char* buffer = writer.next();
                const std::string piece(static_cast<std::size_t>(k % 50 + 1),
                                        static_cast<char>('A' + k % 26));
                piece.copy(buffer, piece.size());
                expected += piece;
                ASSERT_EQ(writer.submit(piece.size()), 0);
            }
            if (finished) {
                EXPECT_EQ(writer.finish(), 0);
            }
        }
        ::close(fd);
        std::ifstream in(path, std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
        EXPECT_EQ(written, expected) << (finished ? "finished" : "not finished");
    }
    fs::remove(path);

    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    // One buffer is written by the caller, more by the writer's thread: both report the failure.
    for (const int pieces : {1, 3}) {
        tessaline::OverlappedWriter writer(full, 4096, 64);
        for (int k = 0; k < pieces; ++k) {
            writer.next()[0] = 'x';
            writer.submit(1);
        }
        EXPECT_EQ(writer.finish(), ENOSPC) << pieces;
        EXPECT_EQ(writer.submit(0), ENOSPC) << pieces;  // nothing more is taken
    }
    ::close(full);
}

// A write that fails long after the caller began to wait (it has gone to sleep by then) still
// wakes it: here the writer blocks on a full pipe whose reader goes away 50 ms later.
TEST(OverlappedWriter, ALateFailureWakesTheWaitingCaller) {
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::close(ends[0]);
    });
    {
        tessaline::OverlappedWriter writer(ends[1], 256 << 10, 64);
        for (int k = 0; k < 2; ++k) {  // a second buffer starts the writer's thread
            std::fill_n(writer.next(), 256 << 10, 'x');
            writer.submit(256 << 10);
        }
        EXPECT_EQ(writer.finish(), EPIPE);
    }
    reader.join();
    ::close(ends[1]);
    std::signal(SIGPIPE, previous);
}

// Tasks run in the order they were queued, each sees its buffer as it was filled (a buffer is
// never handed out while a task still has it), a ticket tells when its task has run, and tasks
// still queued when the write-behind goes run all the same. Some tasks are slow, so that the
// caller runs out of buffers and of room in the queue, and some come quickly after a long wait,
// when the thread has gone to sleep.
TEST(WriteBehind, RunsTasksInOrderAndNeverHandsOutABufferInUse) {
    constexpr std::size_t kBufferSize = 4096;
    std::vector<int> ran;  // the thread's alone until the tickets say it has run
    std::string seen;
    std::size_t lastTicket = 0;
    {
        tessaline::WriteBehind behind(kBufferSize, 3);
        for (int k = 0; k < 120; ++k) {
            if (k == 60) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            char* buffer = behind.takeBuffer();
            const char mark = static_cast<char>('A' + k % 26);
            std::fill_n(buffer, kBufferSize, mark);
            lastTicket = behind.queue([&, k, buffer, mark] {
                if (k % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                const bool whole = std::all_of(buffer, buffer + kBufferSize,
                                               [mark](char byte) { return byte == mark; });
                seen += whole ? mark : '?';
                ran.push_back(k);
                behind.giveBack(buffer);
            });
            if (k == 100) {
                behind.waitFor(lastTicket);
                EXPECT_TRUE(behind.ran(lastTicket));
                EXPECT_EQ(ran.size(), 101u);
            }
        }
        EXPECT_EQ(lastTicket, 119u);
    }
    ASSERT_EQ(ran.size(), 120u);
    for (int k = 0; k < 120; ++k) {
        EXPECT_EQ(ran[static_cast<std::size_t>(k)], k);
        EXPECT_EQ(seen[static_cast<std::size_t>(k)], static_cast<char>('A' + k % 26)) << k;
    }
}

}  // namespace
