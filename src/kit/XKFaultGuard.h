#pragma once
// The kit's guard for the steps that come from outside (platform::setStepGuard): a coding fault
// (a configuration member of the wrong type, a malformed value) ends only the step that met it,
// with a log line naming the road and the fault, as a frame does; other exceptions pass.
void xkInstallFaultGuard();
