// The command line's Prompter: every message of the core goes to stderr, and questions are
// answered by the rules below. Every command that runs core logic uses it.
#pragma once

#include "Cli.h"

#include "core/Services.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace orvanectl {

class CliPrompter : public orvane::Prompter {
public:
    // What a question asks for decides who may answer it.
    enum class QuestionKind {
        // Agreeing to what the command line already asked for, such as the overwrite question
        // 61563: --yes answers Yes without asking.
        Confirmation,
        // Trying the same thing again, such as the retry question 61470: asked on a terminal
        // and answered No without one, and never answered by --yes, which would retry for ever.
        Retry,
    };
    static QuestionKind kindOf(uint32_t stringId);

    struct Options {
        bool assumeYes = false;    // --yes
        bool interactive = false;  // questions can be asked: stdin and stderr are terminals
        std::istream* in = nullptr;   // answers (std::cin when null)
        std::ostream* err = nullptr;  // messages and questions (std::cerr when null)
    };
    // Options for this process: interactive when stdin and stderr are terminals.
    static Options forTerminal(bool assumeYes);
    // Options for a command's run: its --yes and its message stream; never interactive for a
    // device of a fleet run, whose questions are answered as without a terminal.
    static Options forContext(const Context& ctx);

    explicit CliPrompter(Options options);

    // Messages print as "orvanectl: TEXT" on one line. Ok boxes, and errors in OK/Cancel boxes,
    // answer Ok. Questions (yes/no, OK/cancel) are answered by the rules of their kind; No (or
    // Cancel) when nobody answers.
    orvane::MessageAnswer message(uint32_t stringId, const std::string& text, orvane::MessageIcon icon,
                                  orvane::MessageButtons buttons) override;
    // The command line names its files as arguments: a command sets the path to give before
    // it runs the core; without one the choice is cancelled.
    std::optional<std::string> chooseFile(const orvane::FileChoice& choice) override;
    void setFileAnswer(std::optional<std::string> path) { m_file = std::move(path); }

private:
    bool ask(const std::string& question);

    Options m_options;
    std::optional<std::string> m_file;
};

// A message text on one line: its line breaks become ". " (or a blank after punctuation).
std::string oneLine(const std::string& text);

}  // namespace orvanectl
