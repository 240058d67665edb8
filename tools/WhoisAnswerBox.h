#pragma once
// The text of the whois page's answer box, built from a look-up's events, and
// the text `larkspur report whois` writes: one builder for both.
//
// Status and failure lines are appended one per line; the final answer
// replaces every line before it (the chain's "Redirected to" lines); lines
// that come after it (why the chain stopped, a referral limit) stay below it.
#include <string>

#include "tools/WhoisSession.h"

class CWhoisAnswerBox : public IWhoisSessionListener {
public:
    void Clear() { *this = CWhoisAnswerBox(); }
    void AddLine(const std::string& line);

    void OnRedirect(const std::string& server) override;
    void OnMessage(const std::string& text) override { AddLine(text); }
    void OnAnswer(const std::string& text) override;
    void OnAnswerCut() override { m_cut = true; }

    // Every line ends with "\n".
    const std::string& Text() const { return m_text; }
    bool Answered() const { return m_answered; }
    bool Cut() const { return m_cut; }

private:
    std::string m_text;
    bool m_answered = false;
    bool m_cut = false;
};
