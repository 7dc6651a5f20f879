-- The notice the loading panel shows once the content is current: the content server's copy,
-- which replaces the packaged one on update.
return { text = "timetable update: the Northern line runs every 20 minutes" }
