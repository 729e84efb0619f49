#pragma once
// The switch between the world map and the guild war's own scene. The war screens change scenes
// only through these.
void qvShowWorldDominationScene();  // switch to the war scene, dismissing all dialogs
void qvShowGameScene();            // back to the map scene, dismissing all dialogs
bool qvInWorldDominationScene();
