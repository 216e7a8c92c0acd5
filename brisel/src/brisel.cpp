namespace brisel {}
