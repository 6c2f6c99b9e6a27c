/*
 * Switches the window between its three panels by showing one group box and hiding the other two,
 * then brings the browser view and the upload panel's earlier-upload line into line with the
 * chosen panel.
 */
#include "ui/panel_switch.h"

#include "desktop/browser_view.h"

namespace sonivane::ui {

void show_panel(WindowControls& controls, Panel panel)
{
    QGroupBox* const search = controls.search.box;
    QGroupBox* const list = controls.list.box;
    QGroupBox* const upload = controls.upload.box;
    // The shown panel first, then the others in the order each button hides them.
    switch (panel) {
    case Panel::search:
        search->show();
        list->hide();
        upload->hide();
        controls.browser_view->hide();
        break;
    case Panel::list:
        list->show();
        search->hide();
        upload->hide();
        controls.browser_view->set_address(Text());
        break;
    case Panel::upload:
        upload->show();
        list->hide();
        search->hide();
        controls.browser_view->hide();
        break;
    }
    QLabel& earlier = *controls.upload.earlier_line;
    // The earlier-upload line shows only on the upload panel and only when it holds text, so an
    // empty line stays hidden there as well.
    earlier.setVisible(panel == Panel::upload && !earlier.text().isEmpty());
}

} // namespace sonivane::ui
