// Pictures for people to look at, saved under the build tree: a window, or
// the desktop as the user sees it with its frames and a modal message box.
#pragma once

#include "iframe.hpp"
#include "itestdriver.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <filesystem>
#include <string>
#include <vector>

inline std::string picture(const std::string& name)
{
    std::filesystem::create_directories(KELVORAN_SCREENSHOT_DIR);
    return std::string(KELVORAN_SCREENSHOT_DIR) + "/" + name;
}

// The desktop as the user sees it: the frames in the order they were made,
// then the modal message box on top, each under a plain title bar that
// shows its title (the offscreen platform draws no window decorations).
inline bool grabDesktop(const std::string& path, int width, int height)
{
    std::vector<QWidget*> windows;
    for (IFrameWindow* frame : ITestDriver::frames())
        if (frame->handle()->isVisible())
            windows.push_back(frame->handle());
    if (QWidget* box = QApplication::activeModalWidget(); box && qobject_cast<QMessageBox*>(box))
        windows.push_back(box);

    QPixmap desktop(width, height);
    desktop.fill(QColor(0, 96, 128));
    QPainter painter(&desktop);
    // A smaller desktop than the screen lies at the screen's lower left, as
    // the windows' places are counted from there.
    painter.translate(0, height - QGuiApplication::primaryScreen()->geometry().height());
    constexpr int titleBar = 20;
    for (QWidget* window : windows) {
        const QRect place = window->frameGeometry();
        const QRect bar(place.left(), place.top() - titleBar, place.width(), titleBar);
        painter.fillRect(bar, QColor(0, 0, 128));
        painter.setPen(Qt::white);
        painter.drawText(bar.adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, window->windowTitle());
        painter.drawPixmap(place.topLeft(), window->grab());
    }
    painter.end();
    return desktop.save(QString::fromStdString(path), "PNG");
}
