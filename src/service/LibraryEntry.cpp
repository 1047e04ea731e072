// libKRSCommonDialog.so is made of the objects of the modules that name it in
// krs_module(... PART_OF KRSCommonDialog): the service, the forms layer and the dialogs, each an
// object library (cmake/KrsInternal.cmake); this file only gives the target a source of its own.
