/*
 * A Qt Test suite that checks the main window: its frame and background, where each named control
 * sits and what state it starts in, tab order, panel switching, placeholder handling in the edit
 * boxes, message boxes, the theme, screen-reader names and Ctrl+C. A fresh window is built before
 * every test and destroyed after it, so no test sees state left by another. Controls are found by
 * their object names, which are Chinese form names, and also through the typed controls()
 * structure. Message boxes are either scripted, so that shown_messages() records them, or answered
 * live through test::answer_next_message_box.
 */
#include "desktop/browser_view.h"
#include "desktop/message_box.h"
#include "desktop/theme.h"
#include "support/gbk.h"
#include "support/modal.h"
#include "ui/handlers.h"
#include "ui/panel_switch.h"
#include "ui/panels/history_log.h"

#include <QAccessible>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <algorithm>

using namespace sonivane;
using sonivane::test::as_text;
using sonivane::test::gbk;

// QTest runs each private slot in turn, with init before it and cleanup after it; a slot ending in
// _data supplies the rows for the slot of the same name without that suffix.
class MainWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void window_frame();
    void background_is_the_picture_scaled_to_the_window();
    void control_table_data();
    void control_table();
    void tab_order();
    void panel_switch_data();
    void panel_switch();
    void press_in_a_box_clears_it();
    void singer_first_enables_hidden_button();
    void window_press_restores_placeholders_data();
    void window_press_restores_placeholders();
    void focus_lost_restores_only_empty_boxes();
    void about_box();
    void message_box_results_data();
    void message_box_results();
    void theme_reaches_later_windows();
    void every_control_speaks_chinese();
    void ctrl_c_does_what_the_mouse_does_data();
    void ctrl_c_does_what_the_mouse_does();

private:
    // Searches the whole widget tree under the window and returns null when no widget has that
    // name; the name is read as UTF-8 because the form names are Chinese literals.
    QWidget* control(const char* form_name) const
    {
        return m_window->findChild<QWidget*>(QString::fromUtf8(form_name));
    }
    // Returns null when the named widget is missing or is not a QLineEdit, so callers must only
    // pass the names of edit boxes.
    QLineEdit* box(const char* form_name) const { return qobject_cast<QLineEdit*>(control(form_name)); }
    // Sends a synthetic focus-out straight to the widget, so its focus-out handling runs without
    // focus really moving and without the window having to be active.
    void lose_focus(QWidget* widget)
    {
        QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(widget, &event);
    }

    // Owned by the test and replaced in init, so each test starts from a newly created window.
    std::unique_ptr<ui::MainWindow> m_window;
};

void MainWindowTest::init()
{
    m_window = ui::create_main_window();
    m_window->show();
    // Geometry, grab() and childAt() are only meaningful once the window is really exposed on
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void MainWindowTest::cleanup()
{
    // Runs after every test, including the ones that turned message-box scripting on.
    m_window.reset();
    desktop::reset_message_boxes();
}

void MainWindowTest::window_frame()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Sonivane  4.1"));
    // frameGeometry includes the title bar and border, so this is where the outer frame sits, not
    // the client area.
    QCOMPARE(m_window->frameGeometry().topLeft(), QPoint(50, 50));
    QCOMPARE(m_window->frameGeometry().size(), QSize(753, 630));
    // Equal minimum and maximum sizes fix the window size; together with the missing maximize
    // hint, the user cannot resize it.
    QCOMPARE(m_window->minimumSize(), m_window->maximumSize());
    const Qt::WindowFlags flags = m_window->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowStaysOnTopHint));
    // Only the first size the icon offers is checked.
    QCOMPARE(m_window->windowIcon().availableSizes().value(0), QSize(128, 128));
}

void MainWindowTest::background_is_the_picture_scaled_to_the_window()
{
    // What a smooth scaled paint of the whole picture gives, pixel for pixel,
    // wherever no control covers the window.
    const QImage picture(QStringLiteral(":/sonivane/background.jpg"));
    QVERIFY(!picture.isNull());
    // The picture is stretched to the window's client size with smooth filtering, and its aspect
    // ratio is not kept.
    QImage expected(m_window->size(), QImage::Format_RGB32);
    QPainter painter(&expected);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(expected.rect(), picture);
    painter.end();

    // A second grab checks that a repaint gives the same pixels, not just the first paint.
    for (int round = 0; round < 2; ++round) {
        const QImage shown = m_window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), expected.size());
        int compared = 0;
        // Samples every seventh pixel in each direction and skips points covered by a child
        // widget, because controls paint over the background there.
        for (int y = 0; y < shown.height(); y += 7) {
            for (int x = 0; x < shown.width(); x += 7) {
                if (m_window->childAt(x, y) == nullptr) {
                    QCOMPARE(shown.pixel(x, y), expected.pixel(x, y));
                    ++compared;
                }
            }
        }
        // Requiring more than 1000 uncovered samples keeps the test from passing vacuously if
        // controls cover almost the whole window.
        QVERIFY(compared > 1000);
    }
}

void MainWindowTest::control_table_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("enabled");

    // An empty parent name means the control sits directly on the window; control_table checks
    // that the holder's name is empty and that the holder is the window.
    const QString window;
    // clang-format off
    QTest::newRow("按钮9")  << "QPushButton" << window << QRect(694, 2, 40, 28) << "关于" << true << true;
    QTest::newRow("按钮5")  << "QPushButton" << window << QRect(440, 1, 160, 28) << "歌曲上传" << true << true;
    QTest::newRow("按钮3")  << "QPushButton" << window << QRect(80, 1, 160, 28) << "歌曲查询" << true << true;
    QTest::newRow("按钮2")  << "QPushButton" << window << QRect(260, 1, 160, 28) << "克隆下载" << true << true;
    // At x = -1, the browser view starts one pixel left of the window's edge.
    QTest::newRow("超文本浏览框1") << "BrowserView" << window << QRect(-1, 72, 776, 552) << "" << false << true;
    QTest::newRow("分组框1") << "QGroupBox" << window << QRect(0, 30, 776, 40) << "" << true << true;
    QTest::newRow("按钮10") << "QPushButton" << "分组框1" << QRect(712, 9, 32, 32) << "试听" << false << true;
    QTest::newRow("标签1")  << "QLabel" << "分组框1" << QRect(592, 16, 112, 16) << "" << true << true;
    QTest::newRow("透明标签4") << "QLabel" << "分组框1" << QRect(103, 160, 224, 16) << "" << true << true;
    QTest::newRow("编辑框3") << "EditBox" << "分组框1" << QRect(312, 10, 280, 24) << "" << false << true;
    // The song-name box has the focus from the start, which empties it as a
    // press would, and so 查询 shows.
    QTest::newRow("按钮1")  << "QPushButton" << "分组框1" << QRect(208, 9, 104, 24) << "查询" << true << false;
    QTest::newRow("编辑框5") << "EditBox" << "分组框1" << QRect(104, 9, 104, 24) << "     歌手" << true << true;
    QTest::newRow("编辑框4") << "EditBox" << "分组框1" << QRect(0, 8, 104, 24) << "" << true << true;
    // The three panels occupy nearly the same rectangle; only 分组框1 starts shown, so one panel is
    // visible at a time.
    QTest::newRow("分组框2") << "QGroupBox" << window << QRect(1, 29, 776, 40) << "" << false << true;
    QTest::newRow("按钮11") << "QPushButton" << "分组框2" << QRect(712, 8, 32, 32) << "暂停" << false << true;
    QTest::newRow("按钮7")  << "QPushButton" << "分组框2" << QRect(199, 9, 70, 26) << "克隆至空间" << false << true;
    QTest::newRow("按钮8")  << "QPushButton" << "分组框2" << QRect(270, 9, 70, 26) << "下载该歌曲" << false << true;
    QTest::newRow("按钮4")  << "QPushButton" << "分组框2" << QRect(130, 9, 70, 26) << "查询" << true << true;
    QTest::newRow("编辑框6") << "EditBox" << "分组框2" << QRect(1, 7, 128, 26) << "输入绿钻QQ试试！" << true << true;
    QTest::newRow("标签3")  << "QLabel" << "分组框2" << QRect(344, 17, 360, 16) << "" << true << true;
    QTest::newRow("分组框3") << "QGroupBox" << window << QRect(0, 30, 776, 40) << "" << false << true;
    QTest::newRow("按钮6")  << "QPushButton" << "分组框3" << QRect(652, 8, 60, 29) << "试听" << false << true;
    QTest::newRow("标签2")  << "QLabel" << "分组框3" << QRect(498, 16, 144, 16) << "" << true << true;
    QTest::newRow("编辑框7") << "EditBox" << "分组框3" << QRect(99, 8, 397, 24) << "" << false << true;
    QTest::newRow("超级按钮1") << "QPushButton" << "分组框3" << QRect(2, 11, 96, 24) << "上传歌曲" << true << true;
    // clang-format on
}

void MainWindowTest::control_table()
{
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    QFETCH(bool, shown);
    QFETCH(bool, enabled);
    // Each row's tag is the object name of the control it describes.
    QWidget* widget = control(QTest::currentDataTag());
    QVERIFY(widget != nullptr);
    // endsWith lets a class name with a namespace prefix still match the expected kind; on
    // failure, the actual class name is printed.
    QVERIFY2(QString::fromLatin1(widget->metaObject()->className()).endsWith(kind), widget->metaObject()->className());
    QWidget* holder = widget->parentWidget();
    QCOMPARE(holder->objectName(), parent);
    // A panel child must have a panel whose own parent is the window, so controls nest at most one
    // level below a panel.
    QCOMPARE(parent.isEmpty() ? holder : holder->parentWidget(), static_cast<QWidget*>(m_window.get()));
    QCOMPARE(widget->geometry(), place);
    // isHidden reflects only the widget's own hide state, so a child of a hidden panel still
    // counts as shown unless it was hidden itself.
    QCOMPARE(!widget->isHidden(), shown);
    QCOMPARE(widget->isEnabled(), enabled);
    QString actual;
    // A widget matches at most one of these casts; the browser view matches none, leaves actual
    // empty and so compares equal to "".
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        actual = button->text();
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        actual = edit->text();
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        actual = label->text();
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        actual = group->title();
    }
    QCOMPARE(actual, text);
    // The picked link is the one label that takes the focus (Ctrl+C copies it).
    const bool takes_tab = qobject_cast<QGroupBox*>(widget) == nullptr &&
                           (qobject_cast<QLabel*>(widget) == nullptr || QTest::currentDataTag() == QByteArray("标签3"));
    QCOMPARE(bool(widget->focusPolicy() & Qt::TabFocus), takes_tab);
}

void MainWindowTest::tab_order()
{
    // What the user sees, panel by panel, then the panel buttons and 关于.
    const char* order[] = {"编辑框4",  "编辑框5", "按钮1", "编辑框3", "按钮10",        "编辑框6",   "按钮4",
                           "按钮7",    "按钮8",   "标签3", "按钮11",  "超文本浏览框1", "超级按钮1", "编辑框7",
                           "上传取消", "按钮6",   "按钮3", "按钮2",   "按钮5",         "历史按钮",  "按钮9"};
    // For each consecutive pair, walks the focus chain from the first control, skipping NoFocus
    // widgets, and expects the second; hidden controls stay in the chain, so whole panels are
    // included.
    for (std::size_t i = 1; i < std::size(order); ++i) {
        QWidget* next = control(order[i - 1])->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus) {
            next = next->nextInFocusChain();
        }
        QCOMPARE(next->objectName(), QString::fromUtf8(order[i]));
    }
    // 标签1 shows text but must stay out of the Tab cycle.
    QVERIFY(!(control("标签1")->focusPolicy() & Qt::TabFocus));
}

void MainWindowTest::panel_switch_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("shown_panel");
    QTest::addColumn<bool>("browser_after");

    QTest::newRow("search") << "按钮3"
                            << "分组框1" << false;
    // 按钮2 is the only panel button that leaves the browser view shown.
    QTest::newRow("list keeps the browser view") << "按钮2"
                                                 << "分组框2" << true;
    QTest::newRow("upload") << "按钮5"
                            << "分组框3" << false;
}

void MainWindowTest::panel_switch()
{
    QFETCH(QString, button);
    QFETCH(QString, shown_panel);
    QFETCH(bool, browser_after);
    // Panel contents that other features changed must survive a switch.
    m_window->controls().search.result_box->setText(QStringLiteral("http://x/1.mp3"));
    m_window->controls().search.result_box->show();
    m_window->controls().search.search_button->setEnabled(true);
    m_window->controls().upload.upload_button->setEnabled(false);
    m_window->controls().list.picked_link_label->setText(QStringLiteral("http://y/2.mp3"));
    m_window->controls().list.clone_button->show();
    m_window->controls().browser_view->set_address(Text("file:///list.htm"));
    m_window->controls().browser_view->show();

    // Clicking the same button twice checks that selecting the current panel again changes
    // nothing.
    for (int twice = 0; twice < 2; ++twice) {
        qobject_cast<QPushButton*>(control(button.toUtf8().constData()))->click();
        for (const char* panel : {"分组框1", "分组框2", "分组框3"}) {
            QCOMPARE(!control(panel)->isHidden(), shown_panel == QString::fromUtf8(panel));
        }
        QCOMPARE(!m_window->controls().browser_view->isHidden(), browser_after);
    }
    // 按钮2 blanks the browser's address while keeping the view shown; the other buttons must leave
    // the address set above.
    QCOMPARE(m_window->controls().browser_view->address() == Text("about:blank"), button == QStringLiteral("按钮2"));
    QCOMPARE(m_window->controls().search.result_box->text(), QStringLiteral("http://x/1.mp3"));
    QVERIFY(!m_window->controls().search.result_box->isHidden());
    QVERIFY(m_window->controls().search.search_button->isEnabled());
    QVERIFY(!m_window->controls().upload.upload_button->isEnabled());
    QCOMPARE(m_window->controls().list.picked_link_label->text(), QStringLiteral("http://y/2.mp3"));
    QVERIFY(!m_window->controls().list.clone_button->isHidden());
}

void MainWindowTest::press_in_a_box_clears_it()
{
    // A left press empties the song-name box, and the search button stays shown but disabled.
    QTest::mousePress(box("编辑框4"), Qt::LeftButton);
    QCOMPARE(box("编辑框4")->text(), QString());
    QVERIFY(!m_window->controls().search.search_button->isHidden());
    QVERIFY(!m_window->controls().search.search_button->isEnabled());

    box("编辑框5")->setText(QStringLiteral("周杰伦"));
    // The press clears typed text too, not only a placeholder.
    QTest::mousePress(box("编辑框5"), Qt::LeftButton);
    QCOMPARE(box("编辑框5")->text(), QString());

    // The QQ box sits on the list panel, which starts hidden, so that panel is shown first.
    ui::show_panel(m_window->controls(), ui::Panel::list);
    QTest::mousePress(box("编辑框6"), Qt::LeftButton);
    QCOMPARE(box("编辑框6")->text(), QString());
    // A right press on the emptied box leaves it empty as well.
    QTest::mousePress(box("编辑框6"), Qt::RightButton);
    QCOMPARE(box("编辑框6")->text(), QString());
}

void MainWindowTest::singer_first_enables_hidden_button()
{
    // "    歌名" still has its blanks, so it is not the placeholder. (The
    // box no longer starts so: its focus empties it; put the start back.)
    box("编辑框4")->setText(QStringLiteral("    歌名"));
    m_window->controls().search.search_button->hide();
    m_window->controls().search.search_button->setEnabled(false);
    QTest::mousePress(box("编辑框5"), Qt::LeftButton);
    QVERIFY(m_window->controls().search.search_button->isEnabled());
    QVERIFY(m_window->controls().search.search_button->isHidden());

    // Setting the song name alone, with no mouse event, is enough to show the hidden button.
    box("编辑框4")->setText(QStringLiteral("晴天"));
    QVERIFY(!m_window->controls().search.search_button->isHidden());
}

void MainWindowTest::window_press_restores_placeholders_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("singer");
    QTest::addColumn<QString>("qq");
    QTest::addColumn<QString>("name_after");
    QTest::addColumn<QString>("singer_after");
    QTest::addColumn<QString>("qq_after");

    // If either the name or the singer box is empty, a window press restores both placeholders;
    // the QQ box gets its placeholder back only when it is empty itself, as the rows show case by
    // case.
    QTest::newRow("typed name is replaced") << "晴天"
                                            << ""
                                            << "12345"
                                            << "歌名"
                                            << "歌手"
                                            << "12345";
    QTest::newRow("typed singer is replaced") << ""
                                              << "乐队"
                                              << ""
                                              << "歌名"
                                              << "歌手"
                                              << "输入绿钻QQ试试！";
    QTest::newRow("both filled stay") << "晴天"
                                      << "乐队"
                                      << ""
                                      << "晴天"
                                      << "乐队"
                                      << "输入绿钻QQ试试！";
    QTest::newRow("blanks count as filled") << " "
                                            << " "
                                            << " "
                                            << " "
                                            << " "
                                            << " ";
}

void MainWindowTest::window_press_restores_placeholders()
{
    QFETCH(QString, name);
    QFETCH(QString, singer);
    QFETCH(QString, qq);
    QFETCH(QString, name_after);
    QFETCH(QString, singer_after);
    QFETCH(QString, qq_after);
    box("编辑框4")->setText(name);
    box("编辑框5")->setText(singer);
    box("编辑框6")->setText(qq);

    // A press on the search panel or on a label is not a press on the window.
    QTest::mousePress(control("分组框1"), Qt::LeftButton, {}, QPoint(400, 35));
    QTest::mousePress(control("标签1"), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(box("编辑框4")->text(), name);
    QCOMPARE(box("编辑框5")->text(), singer);
    QCOMPARE(box("编辑框6")->text(), qq);

    // At (300, 300) the press falls below the panels; the browser view that covers y 72 to 624
    // starts hidden, so the window itself receives the press.
    QTest::mousePress(m_window.get(), Qt::LeftButton, {}, QPoint(300, 300));
    QCOMPARE(box("编辑框4")->text(), name_after);
    QCOMPARE(box("编辑框5")->text(), singer_after);
    QCOMPARE(box("编辑框6")->text(), qq_after);
}

void MainWindowTest::focus_lost_restores_only_empty_boxes()
{
    // Each box paired with the placeholder it gets back when it loses focus while empty; a single
    // blank counts as content and is kept.
    const std::pair<const char*, QString> boxes[] = {{"编辑框4", QStringLiteral("歌名")},
                                                     {"编辑框5", QStringLiteral("歌手")},
                                                     {"编辑框6", QStringLiteral("输入绿钻QQ试试！")}};
    for (const auto& [name, placeholder] : boxes) {
        box(name)->clear();
        lose_focus(box(name));
        QCOMPARE(box(name)->text(), placeholder);
        box(name)->setText(QStringLiteral(" "));
        lose_focus(box(name));
        QCOMPARE(box(name)->text(), QStringLiteral(" "));
    }
}

void MainWindowTest::about_box()
{
    // With scripting on, the click records the message instead of opening a modal box that would
    // block the test.
    desktop::script_message_boxes(true);
    m_window->controls().about_button->click();
    // Compared with 1u because size() returns an unsigned count.
    QCOMPARE(desktop::shown_messages().size(), 1u);
    const desktop::ShownMessage& about = desktop::shown_messages().front();
    // Caption and text are stored as Text and converted back to QString for the comparison; the
    // text breaks its lines with \r\n.
    QCOMPARE(codepage::qstring_from_text(about.caption), QStringLiteral("关于"));
    QCOMPARE(
        codepage::qstring_from_text(about.text),
        QStringLiteral("对于此软件有任何疑问\r\n   联系QQ:4827150\r\n          2014-04-20 \r\n                V4.1"));
    QVERIFY(about.buttons == desktop::MessageButtons::ok);
}

void MainWindowTest::message_box_results_data()
{
    QTest::addColumn<bool>("yes_no");
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("result");

    // Closing a yes/no box without pressing a button gives the same result as 否.
    QTest::newRow("ok") << false << "确定" << 0;
    QTest::newRow("yes") << true << "是" << 5;
    QTest::newRow("no") << true << "否" << 6;
    QTest::newRow("closed yes/no box") << true << "" << 6;
}

void MainWindowTest::message_box_results()
{
    QFETCH(bool, yes_no);
    QFETCH(QString, press);
    QFETCH(int, result);
    QString caption;
    // The live box takes the active window as its owner, so the window must be active before the
    // box opens.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // The real box: its buttons, results, modality, and its owner, the
    // active window, on which it is centred.
    QPoint centre;
    // Runs when the next box appears: records its caption and frame centre and checks its modality
    // and owner, then presses the button whose text is given; an empty press closes the box
    // instead.
    test::answer_next_message_box(this, press, [&](QMessageBox& box) {
        caption = box.windowTitle();
        QCOMPARE(box.windowModality(), Qt::ApplicationModal);
        QVERIFY(box.parentWidget() == m_window.get());
        centre = box.frameGeometry().center();
    });
    // With the default caption, the box title is 信息：, as checked below.
    const int answer = desktop::message_box(as_text(gbk("无结果")), desktop::default_message_caption,
                                            yes_no ? desktop::MessageButtons::yes_no : desktop::MessageButtons::ok);
    QCOMPARE(answer, result);
    QCOMPARE(caption, QStringLiteral("信息："));
    // A tolerance of 4 pixels in Manhattan distance absorbs rounding in the centring; on failure,
    // the box's actual centre is printed.
    QVERIFY2((centre - m_window->frameGeometry().center()).manhattanLength() <= 4,
             qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
}

// Each focusable control has a name a screen reader reads, in Chinese.
void MainWindowTest::every_control_speaks_chinese()
{
    // Pressed first, so the check runs on the window as it stands after that click.
    m_window->controls().history_button->click();
    QList<QWidget*> controls = m_window->findChildren<QWidget*>();
    QVERIFY(!controls.isEmpty());
    // One character in the Unicode block U+4E00 to U+9FFF is enough, so a mixed name such as "QQ号"
    // passes.
    const auto chinese = [](const QString& text) {
        return std::any_of(text.begin(), text.end(),
                           [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
    };
    int checked = 0;
    for (QWidget* control : controls) {
        // findChildren also returns hidden widgets, so controls on hidden panels are checked too;
        // only tab-focusable ones count.
        if (!(control->focusPolicy() & Qt::TabFocus)) {
            continue;
        }
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(control);
        QVERIFY(spoken != nullptr);
        const QString name = spoken->text(QAccessible::Name);
        QVERIFY2(chinese(name), qPrintable(control->objectName() + QStringLiteral(" (") +
                                           QString::fromLatin1(control->metaObject()->className()) +
                                           QStringLiteral(") says \"") + name + QStringLiteral("\"")));
        ++checked;
    }
    // At least 20 checked controls keeps the loop from passing on an almost empty set.
    QVERIFY(checked >= 20);
    // Descriptions say what the controls do.
    const QAccessibleInterface* search =
        QAccessible::queryAccessibleInterface(m_window->controls().search.search_button);
    QCOMPARE(search->text(QAccessible::Name), QStringLiteral("查询"));
    QCOMPARE(search->text(QAccessible::Description), QStringLiteral("按歌名和歌手查询歌曲的直链"));
    QCOMPARE(QAccessible::queryAccessibleInterface(m_window->controls().search.song_name_box)->text(QAccessible::Name),
             QStringLiteral("歌名"));
}

// Ctrl+C in a link box does what a double-click there does; on the picked
// link it does what 克隆至空间 does. Each pair is tried in a window of its
// own and leaves the same state.
void MainWindowTest::ctrl_c_does_what_the_mouse_does_data()
{
    QTest::addColumn<int>("place");
    QTest::newRow("result box") << 0;
    QTest::newRow("upload link box") << 1;
    QTest::newRow("picked link") << 2;
}

void MainWindowTest::ctrl_c_does_what_the_mouse_does()
{
    QFETCH(int, place);
    desktop::script_message_boxes(true);
    // The link is expected back unchanged, so the %2B in it must reach the clipboard undecoded.
    const QString link = QStringLiteral("http://music.example/a%2Bb.mp3");
    // Builds a new window on every call, replacing and destroying the previous one. It then
    // performs the action by keys or by mouse and returns the clipboard, both status labels, three
    // upload-panel states and the text of every message shown during the call.
    const auto state_after = [&](bool keys) {
        m_window = ui::create_main_window();
        m_window->show();
        ui::WindowControls& c = m_window->controls();
        // Presetting the clipboard makes a copy that does nothing fail the first comparison.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        const std::size_t shown_before = desktop::shown_messages().size();
        QWidget* target = nullptr;
        if (place == 0) {
            c.search.result_box->setText(link);
            target = c.search.result_box;
        } else if (place == 1) {
            ui::show_panel(c, ui::Panel::upload);
            c.upload.link_box->setText(link);
            c.upload.link_box->show();
            target = c.upload.link_box;
        } else {
            ui::show_panel(c, ui::Panel::list);
            c.list.picked_link_label->setText(link);
            target = c.list.picked_link_label;
        }
        if (keys) {
            m_window->activateWindow();
            if (!QTest::qWaitForWindowActive(m_window.get())) {
                // A one-entry list makes the comparison fail with a readable reason instead of
                // sending keys to an inactive window.
                return QStringList{QStringLiteral("window not active")};
            }
            target->setFocus();
            QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
        } else if (place == 2) {
            c.list.clone_button->click();
        } else {
            QTest::mouseDClick(target, Qt::LeftButton);
        }
        QStringList state{QGuiApplication::clipboard()->text(),
                          c.search.status_label->text(),
                          c.upload.upload_status_label->text(),
                          QString::number(c.upload.link_box->isEnabled()),
                          QString::number(c.upload.upload_button->isEnabled()),
                          QString::number(c.upload.upload_preview_button->isVisible())};
        // Starting at the count taken before the action keeps only this call's messages.
        for (std::size_t i = shown_before; i < desktop::shown_messages().size(); ++i) {
            // Both runs convert the raw bytes the same way, so the comparison holds whatever
            // encoding the bytes use.
            state << QString::fromStdString(std::string(desktop::shown_messages()[i].text.bytes()));
        }
        return state;
    };
    const QStringList by_mouse = state_after(false);
    QCOMPARE(by_mouse.first(), link);
    QCOMPARE(state_after(true), by_mouse);
}

void MainWindowTest::theme_reaches_later_windows()
{
    // Each theme puts its own colour into the application style sheet, and theme 0 empties it.
    desktop::set_xp_theme(1);
    QVERIFY(qApp->styleSheet().contains(QStringLiteral("#003C74")));
    QPalette later;
    test::answer_next_message_box(this, QStringLiteral("确定"), [&](QMessageBox& box) { later = box.palette(); });
    // The box is created after the theme was set, so its palette shows whether the theme reaches
    // windows opened later.
    desktop::message_box(Text("x"));
    QCOMPARE(later.color(QPalette::Highlight), QColor(QStringLiteral("#316AC5")));

    desktop::set_xp_theme(2);
    QVERIFY(qApp->styleSheet().contains(QStringLiteral("#37622F")));
    desktop::set_xp_theme(0);
    QVERIFY(qApp->styleSheet().isEmpty());
}

// QTEST_MAIN creates the application and runs the slots; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
