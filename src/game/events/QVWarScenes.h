#pragma once
void qvShowWorldDominationScene();  // switch to the war scene, dismissing all dialogs
void qvShowGameScene();            // back to the map scene, dismissing all dialogs
bool qvInWorldDominationScene();
