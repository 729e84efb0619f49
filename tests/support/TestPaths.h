#pragma once

// The folders and programs the tests reach. Each test program's build writes the ones it uses into
// small generated sources of their own: the paths name the checkout and the build folder, and kept
// off every other object's command line they let clones in other folders share those objects
// through the compiler cache.
namespace qvtest {

const char* testDataDir();          // tests/<the program's layer>
const char* testsDir();             // tests
const char* devserverFixturesDir(); // tools/devserver/fixtures
const char* devserverPath();        // the built development server
const char* clientPath();           // the built client
const char* battlesimPath();        // the built battle simulator
const char* screensDir();           // where the run tests keep their pictures
const char* kitartDir();            // the UI kit's drawn sample art
const char* sourceDir();            // the checkout
const char* bundleDir();            // the source tree's bundle/ folder
const char* binaryDir();            // the build folder (its bundle/ holds the generated files)
const char* devserverGeneratedDir(); // what the build makes for the development server

} // namespace qvtest
