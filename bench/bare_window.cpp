// The start-up baseline: a bare Qt Widgets program showing a window of the
// main window's size with the same background picture and icon, read from
// the same compiled-in resources. With --text it also shows one input box
// holding a line of Chinese, to tell the cost of a window's first text.
#include "ui/main_window.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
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
    if (argc > 1 && qstrcmp(argv[1], "--text") == 0) {
        auto* box = new QLineEdit(QStringLiteral("请在这里输入歌名"), &window);
        box->setGeometry(10, 50, 240, 24);
    }
    window.show();
    return QApplication::exec();
}
