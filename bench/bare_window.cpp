// The start-up baseline: a bare Qt Widgets program showing a window of the
// main window's size with the same background picture and icon, read from
// the same compiled-in resources.
#include "ui/main_window.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace {

class BareWindow : public QWidget {
public:
    BareWindow() : m_background(QStringLiteral(":/sonivane/background.jpg"))
    {
        setWindowTitle(QStringLiteral("bare"));
        setWindowIcon(QIcon(QStringLiteral(":/sonivane/sonivane.png")));
        setFixedSize(sonivane::ui::MainWindow::outer_width, sonivane::ui::MainWindow::outer_height);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), m_background);
    }

private:
    QImage m_background;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    BareWindow window;
    window.show();
    return QApplication::exec();
}
