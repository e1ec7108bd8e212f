#include "ihelp.hpp"

#include "iapplication.hpp"
#include "iframe.hpp"
#include "resourcelibrary.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>
#include <map>
#include <sstream>

namespace {
std::map<const IWindow*, IHelpWindow*>& associations()
{
    static std::map<const IWindow*, IHelpWindow*> map;
    return map;
}

std::function<void(const IHelpWindow::Request&)>& requestHook()
{
    static std::function<void(const IHelpWindow::Request&)> hook;
    return hook;
}

std::vector<std::string> words(const IString& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}
} // namespace

IHelpWindow::IHelpWindow(const IResourceId& helpTableId, IFrameWindow* owner)
    : owner_(owner)
    , table_(helpTableId.id())
{
}

IHelpWindow::~IHelpWindow()
{
    for (auto it = associations().begin(); it != associations().end();)
        it = it->second == this ? associations().erase(it) : std::next(it);
    delete window_;
    delete shortcut_;
}

IHelpWindow& IHelpWindow::addLibraries(const char* libraries)
{
    if (libraries && *libraries)
        libraries_ = libraries_.empty() ? IString(libraries) : IString(libraries_ + " " + libraries);
    return *this;
}

IHelpWindow& IHelpWindow::setHelpTable(const IResourceId& helpTableId)
{
    table_ = helpTableId.id();
    return *this;
}

IHelpWindow& IHelpWindow::setTitle(const IString& title)
{
    title_ = title;
    return *this;
}

IHelpWindow& IHelpWindow::setActiveWindow(IWindow* window)
{
    active_ = window;
    return *this;
}

IHelpWindow& IHelpWindow::setAssociatedWindow(IWindow* window)
{
    associated_ = window;
    if (!window || !window->handle())
        return *this;
    associations()[window] = this;
    // F1 asks for the help panel of the window with the focus.
    delete shortcut_;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F1), window->handle());
    shortcut_ = shortcut;
    QObject::connect(shortcut, &QObject::destroyed, [this] { shortcut_ = nullptr; });
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, [this, window] {
        unsigned long panel = 0;
        const IResourceLibrary& library = IApplication::current().userResourceLibrary();
        const std::vector<ResourceHelpSubTableEntry>* sub = nullptr;
        if (const auto* table = library.helpTable(table_)) {
            for (const auto& entry : *table)
                if (entry.windowId == window->id()) {
                    sub = library.helpSubTable(entry.subTableId);
                    panel = entry.extendedHelpPanel;
                    break;
                }
        } else {
            sub = library.helpSubTable(table_);
        }
        for (QWidget* w = window->handle()->focusWidget(); w && sub; w = w->parentWidget())
            if (IWindow* focus = IWindow::windowWithHandle(w)) {
                auto it = std::find_if(
                    sub->begin(), sub->end(), [&](const auto& e) { return e.childId == focus->id(); });
                if (it != sub->end()) {
                    panel = it->panel;
                    break;
                }
            }
        if (panel)
            show(IResourceId(panel));
        else
            show(general);
    });
    return *this;
}

IHelpWindow* IHelpWindow::helpWindowFor(const IWindow* frame)
{
    auto it = associations().find(frame);
    return it == associations().end() ? nullptr : it->second;
}

void IHelpWindow::setRequestHook(std::function<void(const Request&)> hook)
{
    requestHook() = std::move(hook);
}

IString IHelpWindow::libraryPath() const
{
    QStringList places { QDir::currentPath() };
    if (QCoreApplication::instance())
        places << QCoreApplication::applicationDirPath();
    for (const std::string& name : words(libraries_))
        for (const QString& place : places) {
            QFileInfo file(QDir(place), QString::fromStdString(name));
            if (file.isFile() && file.isReadable())
                return file.absoluteFilePath().toStdString();
        }
    return IString();
}

IHelpWindow& IHelpWindow::show(HelpType type)
{
    Request request;
    request.type = type;
    if (type == general && associated_) {
        // The general help of a window is its extended help panel.
        if (const auto* table = IApplication::current().userResourceLibrary().helpTable(table_))
            for (const auto& entry : *table)
                if (entry.windowId == associated_->id()) {
                    request.panelId = entry.extendedHelpPanel;
                    break;
                }
    }
    present(request);
    return *this;
}

IHelpWindow& IHelpWindow::show(const IResourceId& panelId)
{
    Request request;
    request.panelId = panelId.id();
    present(request);
    return *this;
}

IHelpWindow& IHelpWindow::hide()
{
    if (window_)
        window_->hide();
    return *this;
}

void IHelpWindow::present(Request request)
{
    request.libraries = libraries_;
    request.title = title_;
    request.helpTableId = table_;
    IString path = libraryPath();
    request.libraryFound = !path.empty();
    if (requestHook()) {
        requestHook()(request);
        return;
    }
    if (!window_) {
        window_ = new QWidget(nullptr, Qt::Window);
        auto* layout = new QVBoxLayout(window_);
        auto* label = new QLabel(window_);
        label->setObjectName(QStringLiteral("text"));
        label->setWordWrap(true);
        layout->addWidget(label);
        window_->resize(420, 160);
    }
    window_->setWindowTitle(QString::fromStdString(title_));
    QString text;
    if (!request.libraryFound) {
        text = QStringLiteral("The help library %1 was not found, so no help can be shown.")
                   .arg(QString::fromStdString(libraries_.empty() ? IString("(none)") : libraries_));
    } else {
        static const char* const names[] = { "General help", "Help index", "Using help", "Keys help" };
        QString what = request.panelId ? QStringLiteral("Help panel %1").arg(request.panelId)
                                       : QString::fromLatin1(names[request.type]);
        text = QStringLiteral(
            "%1 of the help library %2.\n\nThis system cannot display the panels of this help library.")
                   .arg(what, QString::fromStdString(path));
    }
    window_->findChild<QLabel*>(QStringLiteral("text"))->setText(text);
    window_->show();
    window_->raise();
}
