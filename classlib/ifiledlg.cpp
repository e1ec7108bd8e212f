#include "ifiledlg.hpp"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {
std::function<std::optional<IString>(IWindow*, const IFileDialog::Settings&)>& answerHook()
{
    static std::function<std::optional<IString>(IWindow*, const IFileDialog::Settings&)> hook;
    return hook;
}
} // namespace

void IFileDialog::setAnswerHook(std::function<std::optional<IString>(IWindow* owner, const Settings&)> hook)
{
    answerHook() = std::move(hook);
}

IFileDialog::IFileDialog(IWindow*, IWindow* owner, const Settings& settings)
{
    if (answerHook()) {
        std::optional<IString> answer = answerHook()(owner, settings);
        ok_ = answer.has_value();
        if (ok_)
            fileName_ = *answer;
        return;
    }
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
        start = QFileInfo(QDir::current(), initial).absoluteFilePath();
    }
    QFileDialog dialog(parent, QString::fromStdString(settings.title()), start, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!settings.okButtonText().empty())
        dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(settings.okButtonText()));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        ok_ = true;
        fileName_ = dialog.selectedFiles().front().toStdString();
    }
}
