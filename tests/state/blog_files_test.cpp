#include "store_test.h"
