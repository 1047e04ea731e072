#pragma once

__attribute__((visibility("default"))) int early();
