// The arith dialect, all of it.
#pragma once

#include <vorn/arith/ArithAttributes.h>
#include <vorn/arith/ArithDialect.h>
#include <vorn/arith/ArithEnums.h>
#include <vorn/arith/ArithInterfaces.h>
#include <vorn/arith/ArithOps.h>
