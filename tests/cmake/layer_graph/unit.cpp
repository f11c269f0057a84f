// Defines a single function that takes no arguments and returns 0.
int kelvo_layer_graph_unit() { return 0; }
