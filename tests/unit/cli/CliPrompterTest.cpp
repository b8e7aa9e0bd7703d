// The command line's answers: who may say yes to which question, and where messages go.
#include "CliPrompter.h"

#include <gtest/gtest.h>

#include <sstream>

using orvane::MessageAnswer;
using orvane::MessageButtons;
using orvane::MessageIcon;
using orvanectl::CliPrompter;

namespace {

// What one call leaves behind: the answer it returned and all the text the prompter wrote to its
// error stream.
struct Asked {
    MessageAnswer answer;
    std::string err;
};

// Each call builds a fresh prompter on string streams, so no real terminal is needed and nothing
// carries over from one question to the next. Leaving out typed gives an input that ends at once.
Asked show(uint32_t id, const std::string& text, MessageIcon icon, MessageButtons buttons, bool yes, bool terminal,
           const std::string& typed = "") {
    // The options hold only the addresses of these two streams, so both are declared before the
    // prompter and outlive it.
    std::istringstream in(typed);
    std::ostringstream err;
    CliPrompter::Options o;
    o.assumeYes = yes;
    o.interactive = terminal;
    o.in = &in;
    o.err = &err;
    CliPrompter p(o);
    MessageAnswer a = p.message(id, text, icon, buttons);
    return {a, err.str()};
}

// The ID picks the wording: 61470 gets the two-line connection text, any other ID the overwrite
// question. The icon is fixed to Question; tests that need another one call show directly.
Asked ask(uint32_t id, MessageButtons buttons, bool yes, bool terminal, const std::string& typed = "") {
    return show(id,
                id == 61470 ? "Failed to connect to device\nPlease confirm IP address" : "File already exists, overwrite?",
                MessageIcon::Question, buttons, yes, terminal, typed);
}

}  // namespace

TEST(CliPrompter, RetryAndConfirmationAreAnsweredByTheirOwnRules) {
    struct Case {
        const char* what;
        uint32_t id;
        bool yes, terminal;
        const char* typed;
        MessageAnswer answer;
        // True when the "[y/N]" prompt must appear in the error text; an answer given without
        // asking must not show it.
        bool asked;
    };
    const Case cases[] = {
        {"confirmation, --yes, no terminal", 61563, true, false, "", MessageAnswer::Yes, false},
        {"confirmation, --yes, terminal: not even asked", 61563, true, true, "n\n", MessageAnswer::Yes, false},
        {"confirmation without --yes or terminal", 61563, false, false, "", MessageAnswer::No, false},
        {"confirmation on a terminal, yes typed", 61563, false, true, " Yes \n", MessageAnswer::Yes, true},
        {"confirmation on a terminal, enter typed", 61563, false, true, "\n", MessageAnswer::No, true},
        {"retry with --yes and no terminal is never agreed to", 61470, true, false, "", MessageAnswer::No, false},
        {"retry on a terminal is asked even with --yes", 61470, true, true, "y\n", MessageAnswer::Yes, true},
        {"retry on a terminal that closes", 61470, false, true, "", MessageAnswer::No, true},
    };
    // Spaces and letter case around a typed answer do not count, so " Yes " agrees. Enter alone
    // and an input that ends at once both give No.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Asked r = ask(c.id, MessageButtons::YesNo, c.yes, c.terminal, c.typed);
        EXPECT_EQ(r.answer, c.answer);
        EXPECT_EQ(r.err.find("[y/N]") != std::string::npos, c.asked) << r.err;
    }
    EXPECT_EQ(CliPrompter::kindOf(61470), CliPrompter::QuestionKind::Retry);
    EXPECT_EQ(CliPrompter::kindOf(61563), CliPrompter::QuestionKind::Confirmation);
}

TEST(CliPrompter, MessagesGoToStderrOnOneLine) {
    Asked r = ask(61470, MessageButtons::Ok, false, false);
    EXPECT_EQ(r.answer, MessageAnswer::Ok);
    // The line feed inside the text comes out as ". ", which keeps the message on one line.
    EXPECT_EQ(r.err, "orvanectl: Failed to connect to device. Please confirm IP address\n");
    Asked q = ask(61470, MessageButtons::YesNo, false, true, "n\n");
    // Searching backwards from position 0 can match at the start only, so this is a prefix test
    // and whatever follows the prompt does not matter.
    EXPECT_EQ(q.err.rfind("orvanectl: Failed to connect to device. Please confirm IP address [y/N] ", 0), 0u) << q.err;
    // An OK/Cancel question answers Ok or Cancel.
    EXPECT_EQ(ask(61563, MessageButtons::OkCancel, true, false).answer, MessageAnswer::Ok);
    EXPECT_EQ(ask(61563, MessageButtons::OkCancel, false, false).answer, MessageAnswer::Cancel);
}

// The four mixes of --yes and terminal give the same Ok and the same text, with no prompt behind
// it.
TEST(CliPrompter, AnErrorInAnOkCancelBoxIsShownNotAsked) {
    for (bool yes : {false, true}) {
        for (bool terminal : {false, true}) {
            Asked r = show(0, "p.bin: Permission denied", MessageIcon::Error, MessageButtons::OkCancel, yes, terminal);
            EXPECT_EQ(r.answer, MessageAnswer::Ok);
            EXPECT_EQ(r.err, "orvanectl: p.bin: Permission denied\n");
        }
    }
}

TEST(CliPrompter, AConfirmationRefusedForWantOfATerminalSaysHowToAgree) {
    Asked r = ask(61563, MessageButtons::YesNo, false, false);
    EXPECT_NE(r.err.find("File already exists, overwrite? No"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--yes"), std::string::npos) << r.err;
}

// Without a file answer the choice has no value; setFileAnswer has to run before chooseFile for a
// name to come back.
TEST(CliPrompter, FileChoicesComeFromTheCommandLine) {
    CliPrompter p(CliPrompter::Options{});
    EXPECT_FALSE(p.chooseFile({}).has_value());
    p.setFileAnswer("book.csv");
    EXPECT_EQ(p.chooseFile({}).value(), "book.csv");
}
