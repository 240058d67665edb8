/*
 * Turns the program's pending file notices into user text and shows them in a single non-modal
 * warning box over the window. The listener set in the constructor may fire on any thread; it only
 * posts ShowPending onto the UI thread, which takes the queued notices, formats each with
 * NoticeText and appends them to the open box or to a new one. A queued first call shows notices
 * gathered before the window existed, and the destructor removes the listener again.
 */
#include "app/ui/FileNoticeBox.h"

#include <QMessageBox>
#include <QWidget>
#include <cstring>

#include "app/ErrorText.h"
#include "app/StringIds.h"
#include "app/ui/AppInfo.h"
#include "app/ui/UiText.h"
#include "controls/UiPost.h"

namespace {

// The text with its "%s" fields filled in order.
QString FillFields(QString text, const QStringList& values) {
    // Fills from left to right; after each fill the search resumes past the inserted value, so a
    // value that itself holds "%s" is never filled again. Extra values are dropped and unfilled
    // fields stay as "%s": "%s kept as %s" with {"a.xml"} gives "a.xml kept as %s".
    qsizetype from = 0;
    for (const QString& value : values) {
        const qsizetype at = text.indexOf(QStringLiteral("%s"), from);
        if (at < 0) break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

QString ErrorTextOf(int error) { return QString::fromStdString(ErrorText(error)); }

}  // namespace

CFileNoticeBox::CFileNoticeBox(QWidget* window) : QObject(window), m_window(window) {
    // The listener does no UI work itself; it posts ShowPending to this object's thread, so
    // notices raised on any thread are shown from the UI thread.
    SetFileNoticeListener([this, post = MakeUiPoster(this)] { post([this] { ShowPending(); }); });
    // Queued rather than called now, so notices gathered during start-up appear once the event
    // loop runs and the window can own the box.
    QMetaObject::invokeMethod(this, &CFileNoticeBox::ShowPending, Qt::QueuedConnection);
}

// An empty listener means later notices no longer call back into this object after it is gone.
CFileNoticeBox::~CFileNoticeBox() { SetFileNoticeListener({}); }

QString CFileNoticeBox::NoticeText(const CFileNotice& notice) {
    const QString file = QString::fromStdString(notice.file);
    switch (notice.kind) {
    case FileNoticeKind::kKeptAside:
        // An empty copy name means no copy was made, so the text that names only the file is used.
        if (notice.copy.empty()) return FillFields(Tr(IDS_FILE_LEFT_UNTOUCHED), {file});
        return FillFields(Tr(IDS_FILE_KEPT_ASIDE), {file, QString::fromStdString(notice.copy)});
    case FileNoticeKind::kSaveFailed:
        return FillFields(Tr(IDS_FILE_SAVE_FAILED), {file, ErrorTextOf(notice.error)});
    case FileNoticeKind::kLinesLost:
        return FillFields(Tr(IDS_LOG_LINES_LOST), {file, ErrorTextOf(notice.error)});
    }
    // A kind outside the switch yields an empty text.
    return {};
}

void CFileNoticeBox::ShowPending() {
    QStringList texts;
    for (const CFileNotice& notice : TakeFileNotices()) texts << NoticeText(notice);
    if (texts.isEmpty()) return;
    // Every text shown is kept here, oldest first, also after the box is closed.
    m_shown << texts;
    // A box still open gets the new lines; the user is not handed a stack of boxes.
    if (!m_box) {
        m_box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(kAppTitle), QString(), QMessageBox::Ok,
                                m_window);
        m_box->setObjectName(QStringLiteral("fileNotice"));
        // With delete-on-close the QPointer becomes null once the user closes the box, so the next
        // batch builds a new one.
        m_box->setAttribute(Qt::WA_DeleteOnClose);
        // File names are outside text: never read as markup.
        m_box->setTextFormat(Qt::PlainText);
        m_box->setWindowModality(Qt::NonModal);
        m_box->setText(Tr(IDS_FILE_NOTICE_HEADING));
    }
    // New lines are appended to the box's current text, each after a blank line, below the
    // heading.
    QString text = m_box->text();
    for (const QString& line : texts) text += QStringLiteral("\n\n") + line;
    m_box->setText(text);
    m_box->show();
}
