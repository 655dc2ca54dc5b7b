/*
 * Fills the station's action table with named callbacks into the recorder controller, so remote
 * operation can press its buttons. A state provider reports the recording flag and the current
 * customer ID. Each callback captures a raw pointer to the station that owns the table.
 */
#include "camera/CameraStationActions.h"

#include "camera/MyRecorderController.h"
#include "camera/StatusWindowController.h"

#include <QJsonObject>

void registerCameraStationActions(MyRecorderController& station) {
    StationActions& actions = station.stationActions();
    MyRecorderController* s = &station; // the table lives in the station: it never outlives it
    // A null sender never carries the send-to-back tag, so a remote toggle never sends the window
    // back.
    actions.add("toggleRecording", [s] { s->toggleRecording(nullptr); });
    actions.add("bringToFront", [s] { s->bringToFront(); });
    actions.add("sendToBack", [s] { s->sendToBack(); });
    actions.add("beginEditingMovie", [s] { s->beginEditingMovie(); });
    actions.add("ibClickedOnChangeOriginalVideosFolder", [s] { s->ibClickedOnChangeOriginalVideosFolder(); });
    actions.add("ibClickedOnResetDateToDefault", [s] { s->ibClickedOnResetDateToDefault(); });
    // The status window's buttons.
    using Button = void (StatusWindowController::*)();
    // Member-function pointers let one loop register the five status-window buttons under their
    // names.
    const std::pair<const char*, Button> buttons[] = {{"doButton1", &StatusWindowController::doButton1},
                                                      {"doButton2", &StatusWindowController::doButton2},
                                                      {"doButton3", &StatusWindowController::doButton3},
                                                      {"doButton4", &StatusWindowController::doButton4},
                                                      {"doButton5", &StatusWindowController::doButton5}};
    for (const auto& [name, button] : buttons)
        actions.add(name, [s, button = button] {
            // The status window is looked up at call time, so a button pressed while there is no
            // status window does nothing.
            if (StatusWindowController* status = s->statusWindow())
                (status->*button)();
        });
    actions.setStateProvider([s] {
        return QJsonObject{{"recording", s->isRecording()}, {"customerID", s->currentCustomerID()}};
    });
}
