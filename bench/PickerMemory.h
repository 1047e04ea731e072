// The memory an item picker holds for its list, measured the same way over a project file and
// over a project on a server: in a process of its own, the resident memory of one picker over
// the full project above the same picker over an empty one.
#pragma once

#include "components/propertypages/SelectionControls.h"

#include <KRSCommonDialog/Automation.h>
#include <KRSCommonDialog/SelectionTypes.h>

#include <ProjectDatabaseFixture.h>

#include <QCoreApplication>
#include <QWidget>

#include <malloc.h>
#include <unistd.h>

#include <array>
#include <cstdio>

namespace krsbench {

// The process's resident memory in bytes, after the allocator gave back what it can.
inline long residentBytes() {
    malloc_trim(0);
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// `--held-memory EMPTY FULL`: prints what the picker over FULL holds above the one over EMPTY
// (each a project file or a server URI), in bytes.
inline int heldMemory(const char* empty, const char* full) {
    using namespace KRSCommonDialog;
    propertypages::KRItems items;
    QWidget host;
    host.resize(450, 240);
    items.widget(&host)->resize(450, 240);
    host.show();
    const auto load = [&](const char* project) {
        krstest::ScopedRegistry registry(krstest::projectRegistry(project));
        std::array<Variant, 3> args{Variant(u"Item"),
                                    Variant(static_cast<int32_t>(EItemType::itAll)), Variant(u"")};
        items.invoke(propertypages::kri::InitSelection, dispatch::kMethod, args);
        while (items.loader().loading())
            QCoreApplication::processEvents();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    };
    load(empty);
    const long before = residentBytes();
    load(full);
    const long after = residentBytes();
    std::printf("%ld\n", after - before);
    return 0;
}

} // namespace krsbench
