/*
 * Turns session events into box text: messages and redirects add lines, and the answer replaces
 * all earlier text and marks the box answered.
 */
#include "tools/WhoisAnswerBox.h"

#include "app/Language.h"
#include "app/StringIds.h"

void CWhoisAnswerBox::AddLine(const std::string& line) { m_text += line + "\n"; }

void CWhoisAnswerBox::OnRedirect(const std::string& server) { AddLine(GetString(IDS_WHOIS_REDIRECTED) + " " + server); }

void CWhoisAnswerBox::OnAnswer(const std::string& text) {
    m_text = text;
    if (!m_text.empty() && m_text.back() != '\n') m_text += '\n';
    m_answered = true;
}
