// libKRSCommonDialog.so is made of the archives of the service, the forms layer and the dialogs,
// linked whole (src/service/CMakeLists.txt); this file only gives the target a source of its own.
