#pragma once
// The camera station's actions for remote operation: its buttons' actions under their names, and the
// state it reports ("recording", "customerID").
class MyRecorderController;

void registerCameraStationActions(MyRecorderController& station);
