#pragma once
// The number of the frame the app is running (0 before the first), for log lines that say when
// something happened. The app delegate counts; anything may read it. Main thread only.

long qvRunningFrame();
void qvSetRunningFrame(long frame);
