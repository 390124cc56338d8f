#pragma once
// FabFilter plug-ins the chain reader and the teacher lookup know by name or identity.
#include "sorvant/plugins/makers/fabf.hpp"
