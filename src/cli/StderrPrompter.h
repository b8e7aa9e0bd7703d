// The messages of the core, as orvanectl shows them: every message on stderr, prefixed like the
// program's own; a question is answered from --yes (no without it); no file is ever chosen here
// (the commands take their files as arguments).
#pragma once

#include "core/Services.h"

#include <iostream>

namespace orvanectl {

class StderrPrompter : public orvane::Prompter {
public:
    explicit StderrPrompter(bool yes = false) : m_yes(yes) {}

    orvane::MessageAnswer message(uint32_t /*stringId*/, const std::string& text, orvane::MessageIcon /*icon*/,
                                  orvane::MessageButtons buttons) override {
        std::cerr << "orvanectl: " << text << '\n';
        switch (buttons) {
        case orvane::MessageButtons::YesNo:
        case orvane::MessageButtons::YesNoCancel: return m_yes ? orvane::MessageAnswer::Yes : orvane::MessageAnswer::No;
        case orvane::MessageButtons::OkCancel:
        case orvane::MessageButtons::Ok: break;
        }
        return orvane::MessageAnswer::Ok;
    }
    std::optional<std::string> chooseFile(const orvane::FileChoice& /*choice*/) override { return std::nullopt; }

private:
    bool m_yes;
};

}  // namespace orvanectl
