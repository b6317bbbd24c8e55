// The client's custom-drawn controls, for a dialog that uses several.
#pragma once

#include "corvane/controls/accessible_names.h"
#include "corvane/controls/bit_combo_box.h"
#include "corvane/controls/bit_edit.h"
#include "corvane/controls/bitmap_slider.h"
#include "corvane/controls/mem_dc.h"
#include "corvane/controls/my_button.h"
#include "corvane/controls/png_button.h"
#include "corvane/controls/round_button_ctrl.h"
#include "corvane/controls/skin_image.h"
#include "corvane/controls/transparent_list_box.h"
