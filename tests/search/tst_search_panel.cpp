#include "platform/browser_view.h"
#include "platform/message_box.h"
#include "search/song_link_search.h"
#include "support/gbk.h"
#include "support/standin.h"
#include "ui/handlers.h"

#include <QClipboard>
#include <QTest>

using namespace sonivane;
using namespace sonivane::search;

class SearchPanelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void found_link();
    void no_result_offers_the_upload_panel_data();
    void no_result_offers_the_upload_panel();
    void placeholder_stops_the_search_data();
    void placeholder_stops_the_search();
    void double_click_copies();
    void any_other_text_counts_as_found();

private:
    void fill(const QString& name, const QString& singer)
    {
        m_window->controls().search.song_name_box->setText(name);
        m_window->controls().search.singer_box->setText(singer);
    }
    QString mp3_base() const { return QStringLiteral("http://") + m_standin.http_address() + QStringLiteral("/"); }

    test::StandIn m_standin;
    std::unique_ptr<ui::MainWindow> m_window;
};

void SearchPanelTest::initTestCase()
{
    QString error;
    QVERIFY2(m_standin.start(error), qPrintable(error));
    m_standin.redirect_services();
}

void SearchPanelTest::init()
{
    QVERIFY(m_standin.reset());
    m_window = ui::create_main_window();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void SearchPanelTest::cleanup()
{
    m_window.reset();
    platform::reset_message_boxes();
}

void SearchPanelTest::found_link()
{
    m_window->controls().browser_view->show();
    fill(QStringLiteral("晴天"), QStringLiteral("乐队"));
    QVERIFY(m_window->controls().search.search_button->isEnabled());

    m_window->controls().search.search_button->click();

    QCOMPARE(m_window->controls().search.result_box->text(), mp3_base() + QStringLiteral("97773.mp3"));
    QCOMPARE(m_window->controls().search.status_label->text(), QStringLiteral("双击歌曲地址复制！"));
    QVERIFY(m_window->controls().search.result_box->isVisible());
    QVERIFY(m_window->controls().search.preview_button->isVisible());
    QVERIFY(m_window->controls().browser_view->isHidden());
    QCOMPARE(m_standin.requests().size(), 1);
}

void SearchPanelTest::no_result_offers_the_upload_panel_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("upload_panel");
    QTest::newRow("yes switches") << platform::result_yes << true;
    QTest::newRow("no stays") << platform::result_no << false;
}

void SearchPanelTest::no_result_offers_the_upload_panel()
{
    QFETCH(int, answer);
    QFETCH(bool, upload_panel);
    QVERIFY(m_standin.set_search_reply(QByteArray()));
    fill(QStringLiteral("没有"), QStringLiteral("这首歌"));
    QString result_during_question;
    platform::set_next_answer(answer, [&](const platform::ShownMessage&) {
        result_during_question = m_window->controls().search.result_box->text();
    });

    m_window->controls().search.search_button->click();

    QCOMPARE(platform::shown_messages().size(), 1u);
    const platform::ShownMessage& question = platform::shown_messages().front();
    QCOMPARE(codepage::qstring_from_text(question.text),
             QStringLiteral("无结果歌曲  \r\n可以从其他地方下载到本地\r\n再上传至云端  现在是否上传？"));
    QCOMPARE(codepage::qstring_from_text(question.caption), QStringLiteral("温馨提示"));
    QVERIFY(question.buttons == platform::MessageButtons::yes_no);
    QCOMPARE(result_during_question, QStringLiteral("无结果,请检查歌名和歌手。"));
    QCOMPARE(m_window->controls().search.result_box->text(), QStringLiteral("无结果,请检查歌名和歌手。"));
    QCOMPARE(m_window->controls().search.status_label->text(), QStringLiteral("双击歌曲地址复制！"));
    QCOMPARE(!m_window->controls().upload.box->isHidden(), upload_panel);
    QCOMPARE(!m_window->controls().search.box->isHidden(), !upload_panel);
    // Shown afterwards in any case, if out of sight inside a hidden panel.
    QVERIFY(!m_window->controls().search.result_box->isHidden());
    QVERIFY(!m_window->controls().search.preview_button->isHidden());
}

void SearchPanelTest::placeholder_stops_the_search_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("singer");
    QTest::newRow("name placeholder") << "歌名"
                                      << "乐队";
    QTest::newRow("singer placeholder") << "晴天"
                                        << "歌手";
}

void SearchPanelTest::placeholder_stops_the_search()
{
    QFETCH(QString, name);
    QFETCH(QString, singer);
    song_link_search(Text("keep"), Text("me"));
    const Text query_before = search_state().query_url;
    QVERIFY(m_standin.reset());
    m_window->controls().browser_view->show();
    m_window->controls().search.search_button->show();
    m_window->controls().search.search_button->setEnabled(true);
    fill(name, singer);
    platform::script_message_boxes(true);

    m_window->controls().search.search_button->click();

    QCOMPARE(platform::shown_messages().size(), 1u);
    const platform::ShownMessage& warning = platform::shown_messages().front();
    QCOMPARE(codepage::qstring_from_text(warning.text), QStringLiteral("请填写歌名与歌手"));
    QCOMPARE(codepage::qstring_from_text(warning.caption), QStringLiteral("警告"));
    QVERIFY(warning.buttons == platform::MessageButtons::ok);
    QCOMPARE(m_standin.requests().size(), 0);
    QVERIFY(!m_window->controls().browser_view->isHidden());
    QVERIFY(m_window->controls().search.result_box->isHidden());
    QCOMPARE(search_state().query_url, query_before);
}

void SearchPanelTest::double_click_copies()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));
    m_window->controls().search.result_box->show();
    QTest::mouseDClick(m_window->controls().search.result_box, Qt::LeftButton);
    QCOMPARE(clipboard->text(), QStringLiteral("before"));
    QCOMPARE(m_window->controls().search.status_label->text(), QString());

    m_window->controls().search.result_box->setText(QStringLiteral("http://music.example/97773.mp3"));
    QTest::mouseDClick(m_window->controls().search.result_box, Qt::LeftButton);
    QCOMPARE(clipboard->text(), QStringLiteral("http://music.example/97773.mp3"));
    QCOMPARE(m_window->controls().search.status_label->text(), QStringLiteral("歌曲链接以被复制！"));

    m_window->controls().search.result_box->setText(QStringLiteral("无结果,请检查歌名和歌手。"));
    QTest::mouseDClick(m_window->controls().search.result_box, Qt::LeftButton);
    QCOMPARE(clipboard->text(), QStringLiteral("无结果,请检查歌名和歌手。"));
}

void SearchPanelTest::any_other_text_counts_as_found()
{
    m_window->controls().search.result_box->setText(QStringLiteral("typed"));
    QCOMPARE(m_window->controls().search.status_label->text(), QStringLiteral("双击歌曲地址复制！"));
    QVERIFY(!m_window->controls().search.result_box->isHidden());
}

QTEST_MAIN(SearchPanelTest)
#include "tst_search_panel.moc"
