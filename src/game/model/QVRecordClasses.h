#pragma once
// Registers the server record classes so typed replies decode into them; called once at start-up.
void qvRegisterRecordClasses();
