#include <vorn/IR.h>
