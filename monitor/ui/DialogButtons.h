#pragma once
// The OK and Cancel buttons of the NetStat tool's dialogs, in the language's words.
#include <QDialog>
#include <QDialogButtonBox>

#include "app/StringIds.h"
#include "app/ui/UiText.h"

// Buttons that accept and reject `dialog` (its own accept() override included).
inline QDialogButtonBox* MakeOkCancelButtons(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(Tr(IDS_DIALOG_OK_BUTTON), QDialogButtonBox::AcceptRole);
    buttons->addButton(Tr(IDS_DIALOG_CANCEL_BUTTON), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}
