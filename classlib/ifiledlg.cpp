/*
 * Runs the open-file dialog. The IFileDialog constructor hands its settings to the desktop
 * services; showFileDialog builds and runs a modal toolkit file dialog and returns the chosen path
 * or nothing. The constructor records whether a path came back.
 */
#include "ifiledlg.hpp"

#include "idesktopservices.hpp"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

IFileDialog::IFileDialog(IWindow*, IWindow* owner, const Settings& settings)
{
    std::optional<IString> answer = IDesktopServices::current().showFileDialog(owner, settings);
    ok_ = answer.has_value();
    if (ok_)
        fileName_ = *answer;
}

std::optional<IString> IDesktopServices::showFileDialog(IWindow* owner, const IFileDialog::Settings& settings)
{
    // The dialog is parented to the owner's top-level widget; with no owner, or an owner without a
    // widget, it has no parent.
    QWidget* parent = owner && owner->handle() ? owner->handle()->window() : nullptr;
    QString initial = QString::fromStdString(settings.fileName());
    QString filter;
    QString start = QDir::currentPath();
    // A pattern as the initial name filters the files shown.
    if (initial.contains(QLatin1Char('*')) || initial.contains(QLatin1Char('?'))) {
        QFileInfo info(initial);
        filter = QStringLiteral("%1 (%1);;%2 (*)").arg(info.fileName(), QStringLiteral("All files"));
        if (!info.path().isEmpty() && info.path() != QLatin1String("."))
            start = info.path();
    } else if (!initial.isEmpty()) {
        // A plain name opens the dialog at that file, resolved against the current directory.
        start = QFileInfo(QDir::current(), initial).absoluteFilePath();
    }
    QFileDialog dialog(parent, QString::fromStdString(settings.title()), start, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!settings.okButtonText().empty())
        dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(settings.okButtonText()));
    // Only the first selected file is returned.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        return dialog.selectedFiles().front().toStdString();
    return std::nullopt;
}
