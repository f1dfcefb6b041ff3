// Fields: nodes with coordinates (or a uniform grid given by its extent), node data components,
// cell sets with connectivity and cell data, and an optional transform. A field belongs to a
// network object (a group); its contents are kept by the kit beside it and read through the
// FLD calls, which hand out copies as kit arrays (release with ARRfree_f). Every call answers 1
// on success and 0 when the field or the item is missing.
#pragma once

#include "kit/kernel/om.h"

extern "C" {

// Cell types.
enum { FLD_POINT = 1, FLD_LINE = 2, FLD_TRI = 4, FLD_QUAD = 5, FLD_TET = 6, FLD_HEX = 7, FLD_PRISM = 8, FLD_PYR = 9 };

// ---- reading
int FLDget_nnodes(OMobj_id field, int* nnodes);
int FLDget_nspace(OMobj_id field, int* nspace);
int FLDget_ndim(OMobj_id field, int* ndim);
int FLDget_dims(OMobj_id field, int** dims, int* size);
// Node coordinates, nnodes x nspace floats (a uniform field gives its grid points).
int FLDget_coord(OMobj_id field, float** coord, int* size, int mode);
int FLDget_coord_extent(OMobj_id field, float* min, float* max);
int FLDget_coord_units(OMobj_id field, char* units, int size);
// The field's 4 x 4 transform (row-vector convention); 0 when it has none.
int FLDget_xform(OMobj_id field, float* m16);

int FLDget_node_data_ncomp(OMobj_id field, int* ncomp);
int FLDget_node_data_veclen(OMobj_id field, int comp, int* veclen);
int FLDget_node_data_type(OMobj_id field, int comp, int* type);
// The values of a component: *size elements of *type (byte, short, int, float, double).
int FLDget_node_data(OMobj_id field, int comp, int* type, char** data, int* size, int mode);
int FLDget_node_data_id(OMobj_id field, int comp, int* id);
int FLDget_node_data_label(OMobj_id field, int comp, char* label, int size);
int FLDget_node_data_units(OMobj_id field, int comp, char* units, int size);
int FLDget_node_null_data(OMobj_id field, int comp, int* null_flag, double* null_value);
// Minimum and maximum of a scalar component, one element of its type each, into the caller's
// memory.
int FLDget_node_data_minmax(OMobj_id field, int comp, char* min, char* max);
// Minimum and maximum of each vector element, as new kit arrays of veclen floats.
int FLDget_node_data_minmax_vec(OMobj_id field, int comp, float** min, float** max);

int FLDget_ncell_sets(OMobj_id field, int* nsets);
int FLDget_cell_set(OMobj_id field, int index, OMobj_id* set);
int FLDget_ncells(OMobj_id set, int* ncells);
int FLDget_cell_ndim(OMobj_id set, int* ndim);
int FLDget_cell_type(OMobj_id set, int* type);
int FLDget_cell_set_user_name(OMobj_id set, char* name, int size);
int FLDget_node_connect(OMobj_id set, int** connect, int* size, int mode);
int FLDget_cell_data_ncomp(OMobj_id set, int* ncomp);
int FLDget_cell_data_veclen(OMobj_id set, int comp, int* veclen);
int FLDget_cell_data_type(OMobj_id set, int comp, int* type);
int FLDget_cell_data(OMobj_id set, int comp, int* type, char** data, int* size, int mode);
int FLDget_cell_data_id(OMobj_id set, int comp, int* id);
int FLDget_cell_data_label(OMobj_id set, int comp, char* label, int size);
int FLDget_cell_data_units(OMobj_id set, int comp, char* units, int size);
int FLDget_cell_null_data(OMobj_id set, int comp, int* null_flag, double* null_value);
int FLDget_cell_data_minmax(OMobj_id set, int comp, char* min, char* max);
int FLDget_cell_data_minmax_vec(OMobj_id set, int comp, float** min, float** max);

// ---- writing (the kit's own producers: capture, tests)
int FLDset_nnodes(OMobj_id field, int nnodes);
int FLDset_nspace(OMobj_id field, int nspace);
// A uniform grid of dims[0] x dims[1] (x dims[2]) nodes over the extent min..max.
int FLDset_uniform(OMobj_id field, int ndim, const int* dims, const float* min, const float* max);
int FLDset_coord(OMobj_id field, const float* coord, int size);
int FLDset_coord_units(OMobj_id field, const char* units);
int FLDset_xform(OMobj_id field, const float* m16);
int FLDset_node_data_ncomp(OMobj_id field, int ncomp);
// Copies `size` elements of `type`; veclen values make one node's vector.
int FLDset_node_data(OMobj_id field, int comp, const void* data, int type, int size, int veclen);
int FLDset_node_data_units(OMobj_id field, int comp, const char* units);
int FLDset_node_data_label(OMobj_id field, int comp, const char* label);
// Adds a cell set of `ncells` cells of `type` with its connectivity (node indices).
int FLDadd_cell_set(OMobj_id field, int type, int ncells, const int* connect, int size, OMobj_id* set);
int FLDset_cell_data(OMobj_id set, int comp, const void* data, int type, int size, int veclen);
// Forgets everything kept for the field (its network object stays).
int FLDclear(OMobj_id field);
}
