#pragma once

__attribute__((visibility("default"))) int late();
