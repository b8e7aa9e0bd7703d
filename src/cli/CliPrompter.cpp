#include "CliPrompter.h"

#include "core/TerminalText.h"

#include <unistd.h>

#include <cctype>
#include <iostream>

namespace orvanectl {

using orvane::MessageAnswer;
using orvane::MessageButtons;

namespace {
constexpr uint32_t kRetryConnect = 61470;
}

std::string oneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != '\n') {
            out += c;
            continue;
        }
        // Blanks before the break go first, so that the stop lands against the text: "Disk full
        // \nRetry?" gives "Disk full. Retry?". At a second break in a row the stop is already
        // there and none is added.
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        if (!out.empty() && std::string(".!?:;,").find(out.back()) == std::string::npos)
            out += '.';
        out += ' ';
    }
    return out;
}

// An id not named here counts as a confirmation, which --yes agrees to; another question that
// repeats an action has to be added here.
CliPrompter::QuestionKind CliPrompter::kindOf(uint32_t stringId) {
    return stringId == kRetryConnect ? QuestionKind::Retry : QuestionKind::Confirmation;
}

CliPrompter::Options CliPrompter::forTerminal(bool assumeYes) {
    Options o;
    o.assumeYes = assumeYes;
    o.interactive = ::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1;
    return o;
}

CliPrompter::Options CliPrompter::forContext(const Context& ctx) {
    Options o = forTerminal(ctx.yes);
    o.interactive = o.interactive && ctx.mayAsk;
    o.err = ctx.err;
    return o;
}

CliPrompter::CliPrompter(Options options) : m_options(options) {
    if (!m_options.in)
        m_options.in = &std::cin;
    if (!m_options.err)
        m_options.err = &std::cerr;
}

bool CliPrompter::ask(const std::string& question) {
    std::ostream& err = *m_options.err;
    err << "orvanectl: " << question << " [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(*m_options.in, answer)) {
        err << '\n';
        return false;
    }
    size_t start = answer.find_first_not_of(" \t");
    if (start == std::string::npos)
        return false;
    // " Yes \r" starts at 1 and ends at 3, giving "Yes". A lone "\r" finds no end, and npos + 1
    // wraps to length 0: an empty word, so No.
    std::string word = answer.substr(start, answer.find_last_not_of(" \t\r") - start + 1);
    for (char& c : word)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word == "y" || word == "yes";
}

MessageAnswer CliPrompter::message(uint32_t stringId, const std::string& text, orvane::MessageIcon icon,
                                   MessageButtons buttons) {
    // Messages carry devices' and files' texts: one line, their control characters escaped.
    const std::string line = orvane::TerminalText(oneLine(text));
    // An error in an OK/Cancel box (the system's text for a file error) asks nothing: the core
    // reads no answer from it, so it is shown like any message.
    if (buttons == MessageButtons::Ok || (buttons == MessageButtons::OkCancel && icon == orvane::MessageIcon::Error)) {
        *m_options.err << "orvanectl: " << line << std::endl;
        recordRunMessage(m_options.err, oneLine(text),
                         icon == orvane::MessageIcon::Error || icon == orvane::MessageIcon::Warning);
        return MessageAnswer::Ok;
    }
    const bool yesNo = buttons != MessageButtons::OkCancel;
    const MessageAnswer agree = yesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    const MessageAnswer refuse = yesNo ? MessageAnswer::No : MessageAnswer::Cancel;
    const QuestionKind kind = kindOf(stringId);
    if (kind == QuestionKind::Confirmation && m_options.assumeYes)
        return agree;
    if (!m_options.interactive) {
        // A refused confirmation says so, so that the failure that follows can be understood;
        // a refused retry is followed by the failure's own message.
        if (kind == QuestionKind::Confirmation)
            *m_options.err << "orvanectl: " << line << " No (no terminal to ask; --yes answers Yes)" << std::endl;
        return refuse;
    }
    return ask(line) ? agree : refuse;
}

std::optional<std::string> CliPrompter::chooseFile(const orvane::FileChoice&) { return m_file; }

}  // namespace orvanectl
