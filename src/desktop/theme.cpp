/*
 * Switches the whole application between its starting look and one of three colour schemes laid
 * over the Fusion style. A scheme sets the palette's window, button and highlight colours and an
 * application style sheet built from the same colours; switching off restores the style and
 * palette captured at the first call.
 */
#include "desktop/theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace sonivane::desktop {

namespace {

// Each field is a #RRGGBB string, read by QColor and the style sheet alike.
struct Scheme {
    const char* face;      // dialog and button face
    const char* border;    // button border
    const char* hot;       // border of the button under the mouse
    const char* edit;      // edit box border
    const char* highlight; // selection
};

// The three colour schemes of the classic desktop theme.
constexpr Scheme schemes[] = {
    {"#ECE9D8", "#003C74", "#F8B330", "#7F9DB9", "#316AC5"}, // blue
    {"#ECE9D8", "#37622F", "#E5A64B", "#A4B97F", "#93A070"}, // olive green
    {"#E0DFE3", "#565676", "#F4C162", "#A5ACB5", "#B2B4BF"}, // silver
};

QString style_sheet(const Scheme& scheme)
{
    // Each %n takes one Scheme field through arg(): %1 face, %2 border, %3 hot, %4 edit, %5
    // highlight; the focus border reuses the selection colour.
    return QStringLiteral("QPushButton {"
                          "  color: black; border: 1px solid %2; border-radius: 3px; padding: 0 2px;"
                          "  background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                          "    stop:0 #FFFFFF, stop:0.85 #F0F0EA, stop:1 #D6D0C5); }"
                          "QPushButton:hover { border: 1px solid %3; }"
                          "QPushButton:pressed { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                          "    stop:0 #E3E3DB, stop:1 #F4F4F0); }"
                          "QPushButton:focus { border: 1px solid %5; }"
                          "QPushButton:disabled { color: #ACA899; border: 1px solid #C9C7BA; background: #F5F4EA; }"
                          "QLineEdit { border: 1px solid %4; background: white; color: black;"
                          "  selection-background-color: %5; padding: 0 1px; }"
                          "QLineEdit:disabled { background: %1; color: #ACA899; }"
                          "QGroupBox { border: 1px solid #D0D0BF; border-radius: 4px; margin: 0; }"
                          "QMessageBox, QDialog { background: %1; }"
                          "QMessageBox QPushButton { min-width: 70px; min-height: 22px; }")
        .arg(QLatin1String(scheme.face), QLatin1String(scheme.border), QLatin1String(scheme.hot),
             QLatin1String(scheme.edit), QLatin1String(scheme.highlight));
}

struct Original {
    QString style;
    QPalette palette;
};

} // namespace

void set_xp_theme(int scheme)
{
    // Captured once, on the first call and before this function changes anything, so switching off
    // later returns to the look the program started with.
    static const Original original{QApplication::style()->name(), QApplication::palette()};
    if (scheme < 1 || scheme > 3) {
        // The style sheet is cleared first so that it no longer applies to the restored style.
        qApp->setStyleSheet(QString());
        QApplication::setStyle(QStyleFactory::create(original.style));
        QApplication::setPalette(original.palette);
        return;
    }
    // Schemes are numbered from 1: scheme 2 picks schemes[1], the olive green one.
    const Scheme& colours = schemes[scheme - 1];
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The palette starts from Fusion's standard one, not the current one, so colours of an earlier
    // scheme do not carry over.
    QPalette palette = QApplication::style()->standardPalette();
    palette.setColor(QPalette::Window, QColor(QLatin1String(colours.face)));
    palette.setColor(QPalette::Button, QColor(QLatin1String(colours.face)));
    palette.setColor(QPalette::Highlight, QColor(QLatin1String(colours.highlight)));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    QApplication::setPalette(palette);
    qApp->setStyleSheet(style_sheet(colours));
}

} // namespace sonivane::desktop
