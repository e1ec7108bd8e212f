#include "ihelp.hpp"

#include "iapplication.hpp"
#include "idesktopservices.hpp"
#include "iframe.hpp"
#include "resourcelibrary.hpp"
#include "winsys.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <map>
#include <sstream>

namespace {
std::map<const IWindow*, IHelpWindow*>& associations()
{
    static std::map<const IWindow*, IHelpWindow*> map;
    return map;
}

std::vector<std::string> words(const IString& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

// The desktop windows are placed on, in toolkit pixels: the system's desktop
// size, less the desktop's own panels where the screen reports them.
QRect desktopArea()
{
    const QSize size(
        int(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN)), int(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN)));
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect(QPoint(0, 0), size);
    if (screen->geometry().size() == size)
        return screen->availableGeometry();
    return QRect(screen->geometry().topLeft(), size);
}

// The window of the help window: a text, placed with its whole frame on the
// desktop, over the window it gives help for. Esc closes it.
class HelpWidget : public QWidget {
public:
    HelpWidget()
        : QWidget(nullptr, Qt::Window)
    {
        auto* layout = new QVBoxLayout(this);
        // On a desktop smaller than the window the window gives way, not the
        // desktop: the text may then be cut, the frame never is.
        layout->setSizeConstraint(QLayout::SetNoConstraint);
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("text"));
        label->setWordWrap(true);
        layout->addWidget(label);
        resize(kSize);
    }

    void setText(const QString& text) { findChild<QLabel*>(QStringLiteral("text"))->setText(text); }

    // Centres the window, frame included, over the anchor window (over the
    // desktop without one) and moves it inside the desktop, shrunk where
    // the desktop is smaller than the window.
    void place(QWidget* anchor)
    {
        anchor_ = anchor;
        const QRect area = desktopArea();
        if (area.isEmpty())
            return;
        winId(); // the platform window knows its border sizes
        margins_ = windowHandle()->frameMargins();
        const QSize inner = kSize.boundedTo(area.size().shrunkBy(margins_)).expandedTo(QSize(1, 1));
        QRect outer(QPoint(0, 0), inner.grownBy(margins_));
        outer.moveCenter(anchor_ && anchor_->isVisible() ? anchor_->frameGeometry().center() : area.center());
        outer.moveLeft(
            std::clamp(outer.left(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())));
        outer.moveTop(
            std::clamp(outer.top(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
        resize(inner);
        move(outer.topLeft()); // a window's position is that of its frame
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Cancel)) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    bool event(QEvent* event) override
    {
        const bool done = QWidget::event(event);
        // A window manager adds its borders only once the window shows: place
        // the window again when they become known, so the frame fits too.
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && isVisible()
            && windowHandle() && windowHandle()->frameMargins() != margins_)
            place(anchor_);
        return done;
    }

private:
    static constexpr QSize kSize { 420, 160 };
    QPointer<QWidget> anchor_;
    QMargins margins_;
};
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
    request.libraryFound = !libraryPath().empty();
    IDesktopServices::current().showHelp(*this, request);
}

void IDesktopServices::showHelp(IHelpWindow& help, const IHelpWindow::Request& request)
{
    help.showText(request);
}

void IHelpWindow::showText(const Request& request)
{
    const IString path = libraryPath();
    auto* window = static_cast<HelpWidget*>(window_);
    if (!window)
        window_ = window = new HelpWidget;
    window->setWindowTitle(QString::fromStdString(title_));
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
    window->setText(text);
    if (!window->isVisible()) {
        // Asked for from inside a modal window, the help window is modal
        // too: otherwise that window would block it, and the user could
        // neither read on nor close it until that window was gone.
        window->setWindowModality(QApplication::activeModalWidget() ? Qt::ApplicationModal : Qt::NonModal);
        // Over the window the help is for: the active window, else the
        // associated one, else the owner.
        IWindow* over = active_ ? active_ : associated_ ? associated_ : owner_;
        window->place(over && over->handle() ? over->handle()->window() : nullptr);
    }
    window->show();
    window->raise();
    window->activateWindow();
}
