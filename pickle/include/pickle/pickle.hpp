// The pickle machine: reader, conversion framework and writers.
#pragma once

#include "pickle/decoder.hpp"
#include "pickle/error.hpp"
#include "pickle/reader.hpp"
#include "pickle/value.hpp"
#include "pickle/writer.hpp"
