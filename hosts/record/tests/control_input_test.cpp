// Commands while recording: single keys on a terminal, whole lines from a
// pipe (which may arrive in pieces); an unknown line is reported, not
// ignored; a pipe that ends gives no more commands.
#include "control_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace kelvo::record {
namespace {

using Kind = ControlRequest::Kind;

std::vector<std::pair<Kind, std::string>> Parsed(bool keys, std::vector<std::string_view> pieces) {
  // One parser takes all the pieces, so an unfinished line carries over from one Feed to the next.
  ControlParser parser(keys);
  std::vector<std::pair<Kind, std::string>> out;
  for (std::string_view piece : pieces) {
    for (const ControlRequest& request : parser.Feed(piece)) out.emplace_back(request.kind, request.text);
  }
  return out;
}

// In the split case "mar", "ker  intro " and "part\n" join into one marker line whose text loses
// its leading spaces, while the final "stop" yields nothing for want of a newline. In the key case
// the capital Q stops just as q would, and x and the newline are dropped.
TEST(ControlParser, KeysAndLines) {
  const struct {
    const char* name;
    bool keys;
    std::vector<std::string_view> pieces;
    std::vector<std::pair<Kind, std::string>> expected;
  } cases[] = {
      {"keys act at once, Enter and others do nothing",
       true,
       {"pxm\nQ"},
       {{Kind::kTogglePause, ""}, {Kind::kMarker, ""}, {Kind::kStop, ""}}},
      {"lines",
       false,
       {"p\npause\nresume\nq\n"},
       {{Kind::kTogglePause, ""}, {Kind::kPause, ""}, {Kind::kResume, ""}, {Kind::kStop, ""}}},
      {"a line in pieces waits for its end",
       false,
       {"mar", "ker  intro ", "part\n", "stop"},
       {{Kind::kMarker, "intro part"}}},
      {"m alone and with text; blank lines skipped",
       false,
       {"m\n\n  \nm chapter 2\n"},
       {{Kind::kMarker, ""}, {Kind::kMarker, "chapter 2"}}},
      {"unknown lines are reported",
       false,
       {"pause now\nhello\n"},
       {{Kind::kUnknown, "pause now"}, {Kind::kUnknown, "hello"}}},
      {"letters of a line are not keys", false, {"mq\n"}, {{Kind::kUnknown, "mq"}}},
  };
  for (const auto& c : cases) {
    // Names the table row in a failure message, since every row shares the same EXPECT_EQ line.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Parsed(c.keys, c.pieces), c.expected);
  }
}

TEST(ControlInput, APipeGivesItsLinesAndThenNothing) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const auto input = ControlInput::Open(fds[0]);
  ASSERT_NE(input, nullptr);
  EXPECT_FALSE(input->Keys());
  // The write end is still open and empty here, so a Poll that waited would hang the test.
  EXPECT_TRUE(input->Poll().empty()) << "nothing written yet, and Poll does not wait";
  // Seven bytes: a whole line plus a lone "q", which has to stay buffered, so just one request
  // comes back.
  ASSERT_EQ(write(fds[1], "m one\nq", 7), 7);
  auto requests = input->Poll();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].text, "one");
  ASSERT_EQ(write(fds[1], "\n", 1), 1);
  // Closing before the next Poll checks that data written ahead of the end is still delivered: the
  // newline completes the held "q" into a stop.
  close(fds[1]);
  requests = input->Poll();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, Kind::kStop);
  // At end of file Poll returns an empty list, not a repeated stop.
  EXPECT_TRUE(input->Poll().empty());
  close(fds[0]);
}

}  // namespace
}  // namespace kelvo::record
